#pragma once
// Something that can be asked to render itself again.

class IRenderListener {
  public:
    virtual ~IRenderListener() = default;
    // `context` is whatever the caller wants to pass along; implementations may ignore it.
    virtual void OnRenderRequest(void* context) = 0;
};
