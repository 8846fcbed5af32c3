#include <windows.h>

#include "app/MainApp.h"
#include "winlib/App.h"

// The one application object.
CMainApp theApp;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    return winlib::AppMain(instance);
}
