#pragma once
// The few WebView2 COM interfaces this program uses, written from Microsoft's WebView2
// reference: each interface's ID and its methods in vtable order. Slots we never call are
// kept as placeholders (`unusedN`, N being the slot number) so that the methods we call
// land in their places. Interfaces end after the last slot we use; the real objects have
// more, which nobody here calls. The runtime double of the tests implements these same
// declarations, so a slot out of place here would go unseen there: check new ones
// against the reference.
#include <objbase.h>
#include <windows.h>

namespace orvane::webview2 {

struct EventRegistrationToken {
  __int64 value;
};

// The objects the runtime hands out.
// {B96D755E-0319-4E92-A296-23436F46A1FC}
inline constexpr GUID kIIDEnvironment = {
    0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
// {4D00C0D1-9434-4EB6-8078-8697A560334F}
inline constexpr GUID kIIDController = {
    0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
// {76ECEACB-0462-4D94-AC83-423A6793775E}
inline constexpr GUID kIIDCoreWebView2 = {
    0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
// {97D418D5-A426-4E49-A151-E1A10F327D9E}
inline constexpr GUID kIIDController4 = {
    0x97d418d5, 0xa426, 0x4e49, {0xa1, 0x51, 0xe1, 0xa1, 0x0f, 0x32, 0x7d, 0x9e}};
// {E562E4F0-D7FA-43AC-8D71-C05150499F00}
inline constexpr GUID kIIDSettings = {
    0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
// {0F99A40C-E962-4207-9E92-E3D542EFF849}
inline constexpr GUID kIIDWebMessageReceivedEventArgs = {
    0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
// {5B495469-E119-438A-9B18-7604F25F2E49}
inline constexpr GUID kIIDNavigationStartingEventArgs = {
    0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
// {34ACB11C-FC37-4418-9132-F9C21D1EAFB9}
inline constexpr GUID kIIDNewWindowRequestedEventArgs = {
    0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};

// The handlers the program implements.
// {4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}
inline constexpr GUID kIIDEnvironmentCompletedHandler = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
// {6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}
inline constexpr GUID kIIDControllerCompletedHandler = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
// {57213F19-00E6-49FA-8E07-898EA01ECBD2}
inline constexpr GUID kIIDWebMessageReceivedEventHandler = {
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
// {B99369F3-9B11-47B5-BC6F-8E7895FCEA17}
inline constexpr GUID kIIDAddScriptCompletedHandler = {
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
// {9ADBE429-F36D-432B-9DDC-F8881FBD76E3}
inline constexpr GUID kIIDNavigationStartingEventHandler = {
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
// {D4C185FE-C81C-4989-97AF-2D3FA7AB5651}
inline constexpr GUID kIIDNewWindowRequestedEventHandler = {
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
// {49511172-CC67-4BCA-9923-137112F4C4CC}
inline constexpr GUID kIIDExecuteScriptCompletedHandler = {
    0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};

struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode,
                                           ICoreWebView2Environment* environment) = 0;
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode,
                                           ICoreWebView2Controller* controller) = 0;
};

struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR id) = 0;
};

struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR resultObjectAsJson) = 0;
};

struct ICoreWebView2Environment : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(  // slot 3
      HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
};

struct ICoreWebView2Controller : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* isVisible) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) = 0;   // 4
  virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;        // 5
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;         // 6
  virtual void STDMETHODCALLTYPE unused7() = 0;                          // get_ZoomFactor
  virtual void STDMETHODCALLTYPE unused8() = 0;                          // put_ZoomFactor
  virtual void STDMETHODCALLTYPE unused9() = 0;                          // add_ZoomFactorChanged
  virtual void STDMETHODCALLTYPE unused10() = 0;                         // remove_ZoomFactorChanged
  virtual void STDMETHODCALLTYPE unused11() = 0;                         // SetBoundsAndZoomFactor
  // 12; `reason` is a COREWEBVIEW2_MOVE_FOCUS_REASON.
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(int reason) = 0;
  virtual void STDMETHODCALLTYPE unused13() = 0;  // add_MoveFocusRequested
  virtual void STDMETHODCALLTYPE unused14() = 0;  // remove_MoveFocusRequested
  virtual void STDMETHODCALLTYPE unused15() = 0;  // add_GotFocus
  virtual void STDMETHODCALLTYPE unused16() = 0;  // remove_GotFocus
  virtual void STDMETHODCALLTYPE unused17() = 0;  // add_LostFocus
  virtual void STDMETHODCALLTYPE unused18() = 0;  // remove_LostFocus
  virtual void STDMETHODCALLTYPE unused19() = 0;  // add_AcceleratorKeyPressed
  virtual void STDMETHODCALLTYPE unused20() = 0;  // remove_AcceleratorKeyPressed
  virtual void STDMETHODCALLTYPE unused21() = 0;  // get_ParentWindow
  virtual void STDMETHODCALLTYPE unused22() = 0;  // put_ParentWindow
  virtual void STDMETHODCALLTYPE unused23() = 0;  // NotifyParentWindowPositionChanged
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;  // 24
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;  // 25
};

// MoveFocus's reason when the program itself gives the page the focus (not Tab).
inline constexpr int kMoveFocusProgrammatic = 0;

// The controller of runtimes since 1.0.1185 (2022), which can refuse what is dragged in
// from outside. ICoreWebView2Controller2 and 3 come in between; we call none of theirs.
struct ICoreWebView2Controller4 : ICoreWebView2Controller {
  virtual void STDMETHODCALLTYPE unused26() = 0;  // get_DefaultBackgroundColor
  virtual void STDMETHODCALLTYPE unused27() = 0;  // put_DefaultBackgroundColor
  virtual void STDMETHODCALLTYPE unused28() = 0;  // get_RasterizationScale
  virtual void STDMETHODCALLTYPE unused29() = 0;  // put_RasterizationScale
  virtual void STDMETHODCALLTYPE unused30() = 0;  // get_ShouldDetectMonitorScaleChanges
  virtual void STDMETHODCALLTYPE unused31() = 0;  // put_ShouldDetectMonitorScaleChanges
  virtual void STDMETHODCALLTYPE unused32() = 0;  // add_RasterizationScaleChanged
  virtual void STDMETHODCALLTYPE unused33() = 0;  // remove_RasterizationScaleChanged
  virtual void STDMETHODCALLTYPE unused34() = 0;  // get_BoundsMode
  virtual void STDMETHODCALLTYPE unused35() = 0;  // put_BoundsMode
  virtual HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* allow) = 0;  // 36
  virtual HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL allow) = 0;   // 37
};

struct ICoreWebView2 : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;  // 3
  virtual void STDMETHODCALLTYPE unused4() = 0;                                 // get_Source
  virtual void STDMETHODCALLTYPE unused5() = 0;                                 // Navigate
  virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR htmlContent) = 0;  // 6
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(                     // 7
      ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(  // 8
      EventRegistrationToken token) = 0;
  virtual void STDMETHODCALLTYPE unused9() = 0;   // add_ContentLoading
  virtual void STDMETHODCALLTYPE unused10() = 0;  // remove_ContentLoading
  virtual void STDMETHODCALLTYPE unused11() = 0;  // add_SourceChanged
  virtual void STDMETHODCALLTYPE unused12() = 0;  // remove_SourceChanged
  virtual void STDMETHODCALLTYPE unused13() = 0;  // add_HistoryChanged
  virtual void STDMETHODCALLTYPE unused14() = 0;  // remove_HistoryChanged
  virtual void STDMETHODCALLTYPE unused15() = 0;  // add_NavigationCompleted
  virtual void STDMETHODCALLTYPE unused16() = 0;  // remove_NavigationCompleted
  virtual void STDMETHODCALLTYPE unused17() = 0;  // add_FrameNavigationStarting
  virtual void STDMETHODCALLTYPE unused18() = 0;  // remove_FrameNavigationStarting
  virtual void STDMETHODCALLTYPE unused19() = 0;  // add_FrameNavigationCompleted
  virtual void STDMETHODCALLTYPE unused20() = 0;  // remove_FrameNavigationCompleted
  virtual void STDMETHODCALLTYPE unused21() = 0;  // add_ScriptDialogOpening
  virtual void STDMETHODCALLTYPE unused22() = 0;  // remove_ScriptDialogOpening
  virtual void STDMETHODCALLTYPE unused23() = 0;  // add_PermissionRequested
  virtual void STDMETHODCALLTYPE unused24() = 0;  // remove_PermissionRequested
  virtual void STDMETHODCALLTYPE unused25() = 0;  // add_ProcessFailed
  virtual void STDMETHODCALLTYPE unused26() = 0;  // remove_ProcessFailed
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(  // 27
      LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*) = 0;
  virtual void STDMETHODCALLTYPE unused28() = 0;  // RemoveScriptToExecuteOnDocumentCreated
  // 29; the completion handler may be null.
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR javaScript,
                                                  ICoreWebView2ExecuteScriptCompletedHandler*) = 0;
  virtual void STDMETHODCALLTYPE unused30() = 0;             // CapturePreview
  virtual void STDMETHODCALLTYPE unused31() = 0;             // Reload
  virtual void STDMETHODCALLTYPE unused32() = 0;             // PostWebMessageAsJson
  virtual void STDMETHODCALLTYPE unused33() = 0;             // PostWebMessageAsString
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(  // 34
      ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(  // 35
      EventRegistrationToken token) = 0;
  virtual void STDMETHODCALLTYPE unused36() = 0;             // CallDevToolsProtocolMethod
  virtual void STDMETHODCALLTYPE unused37() = 0;             // get_BrowserProcessId
  virtual void STDMETHODCALLTYPE unused38() = 0;             // get_CanGoBack
  virtual void STDMETHODCALLTYPE unused39() = 0;             // get_CanGoForward
  virtual void STDMETHODCALLTYPE unused40() = 0;             // GoBack
  virtual void STDMETHODCALLTYPE unused41() = 0;             // GoForward
  virtual void STDMETHODCALLTYPE unused42() = 0;             // GetDevToolsProtocolEventReceiver
  virtual void STDMETHODCALLTYPE unused43() = 0;             // Stop
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(  // 44
      ICoreWebView2NewWindowRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(  // 45
      EventRegistrationToken token) = 0;
};

struct ICoreWebView2Settings : IUnknown {
  virtual void STDMETHODCALLTYPE unused3() = 0;   // get_IsScriptEnabled
  virtual void STDMETHODCALLTYPE unused4() = 0;   // put_IsScriptEnabled
  virtual void STDMETHODCALLTYPE unused5() = 0;   // get_IsWebMessageEnabled
  virtual void STDMETHODCALLTYPE unused6() = 0;   // put_IsWebMessageEnabled
  virtual void STDMETHODCALLTYPE unused7() = 0;   // get_AreDefaultScriptDialogsEnabled
  virtual void STDMETHODCALLTYPE unused8() = 0;   // put_AreDefaultScriptDialogsEnabled
  virtual void STDMETHODCALLTYPE unused9() = 0;   // get_IsStatusBarEnabled
  virtual void STDMETHODCALLTYPE unused10() = 0;  // put_IsStatusBarEnabled
  virtual void STDMETHODCALLTYPE unused11() = 0;  // get_AreDevToolsEnabled
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) = 0;  // 12
  virtual void STDMETHODCALLTYPE unused13() = 0;  // get_AreDefaultContextMenusEnabled
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;  // 14
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  // 3: the address of the document that sent the message.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
  virtual void STDMETHODCALLTYPE unused4() = 0;  // get_WebMessageAsJson
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) = 0;  // 5
};

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                  // 3
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* initiated) = 0;  // 4
  virtual void STDMETHODCALLTYPE unused5() = 0;                                // get_IsRedirected
  virtual void STDMETHODCALLTYPE unused6() = 0;                                // get_RequestHeaders
  virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;              // 7
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;               // 8
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;        // 3
  virtual void STDMETHODCALLTYPE unused4() = 0;                      // put_NewWindow
  virtual void STDMETHODCALLTYPE unused5() = 0;                      // get_NewWindow
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;   // 6
  virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;  // 7
};

// The largest document NavigateToString takes: 2 MiB of its UTF-16 text.
inline constexpr size_t kMaxNavigateToStringBytes = 2 * 1024 * 1024;

// WebView2Loader.dll's exports.
using CreateEnvironmentWithOptions = HRESULT STDAPICALLTYPE(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
using GetAvailableBrowserVersionString = HRESULT STDAPICALLTYPE(PCWSTR browserExecutableFolder,
                                                                LPWSTR* versionInfo);

// The installed runtime's own client library, EBWebView\x64\EmbeddedBrowserWebView.dll
// under its version folder, creates the environment through this export: a leading flag
// (passed as true), the kind of runtime (kInstalledRuntime for an Evergreen runtime found
// in the registry), then the user-data folder, options and handler as above. The browser
// folder is the one the library lies in.
inline constexpr int kInstalledRuntime = 0;
using CreateEnvironmentInternal = HRESULT STDAPICALLTYPE(
    BOOL flag, int runtimeKind, PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace orvane::webview2
