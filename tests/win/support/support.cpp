// Shared helpers of the Windows tests.
