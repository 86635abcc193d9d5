#pragma once
// The few WebView2 COM interfaces this program uses, written from Microsoft's WebView2
// reference: the interface IDs of the handlers we implement, and each interface's
// methods in vtable order. Slots we never call are kept as placeholders (`unusedN`, N
// being the slot number) so that the methods we call land in their places.
#include <objbase.h>
#include <windows.h>

namespace orvane::webview2 {

struct EventRegistrationToken {
  __int64 value;
};

struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2WebMessageReceivedEventArgs;

// {4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}
inline constexpr GUID kIIDEnvironmentCompletedHandler = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
// {6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}
inline constexpr GUID kIIDControllerCompletedHandler = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
// {57213F19-00E6-49FA-8E07-898EA01ECBD2}
inline constexpr GUID kIIDWebMessageReceivedEventHandler = {
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};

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
  virtual void STDMETHODCALLTYPE unused12() = 0;                         // MoveFocus
  virtual void STDMETHODCALLTYPE unused13() = 0;                         // add_MoveFocusRequested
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
  virtual void STDMETHODCALLTYPE unused24() = 0;  // Close
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;  // 25
};

struct ICoreWebView2 : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;  // 3
  virtual void STDMETHODCALLTYPE unused4() = 0;                                 // get_Source
  virtual void STDMETHODCALLTYPE unused5() = 0;                                 // Navigate
  virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR htmlContent) = 0;  // 6
  virtual void STDMETHODCALLTYPE unused7() = 0;   // add_NavigationStarting
  virtual void STDMETHODCALLTYPE unused8() = 0;   // remove_NavigationStarting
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
  // 27; the completion handler may be null.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR javaScript,
                                                                        IUnknown* handler) = 0;
  virtual void STDMETHODCALLTYPE unused28() = 0;  // RemoveScriptToExecuteOnDocumentCreated
  // 29; the completion handler may be null.
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR javaScript, IUnknown* handler) = 0;
  virtual void STDMETHODCALLTYPE unused30() = 0;             // CapturePreview
  virtual void STDMETHODCALLTYPE unused31() = 0;             // Reload
  virtual void STDMETHODCALLTYPE unused32() = 0;             // PostWebMessageAsJson
  virtual void STDMETHODCALLTYPE unused33() = 0;             // PostWebMessageAsString
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(  // 34
      ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) = 0;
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
  virtual void STDMETHODCALLTYPE unused3() = 0;  // get_Source
  virtual void STDMETHODCALLTYPE unused4() = 0;  // get_WebMessageAsJson
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) = 0;  // 5
};

// WebView2Loader.dll exports.
using CreateEnvironmentWithOptions = HRESULT STDAPICALLTYPE(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
using GetAvailableBrowserVersionString = HRESULT STDAPICALLTYPE(PCWSTR browserExecutableFolder,
                                                                LPWSTR* versionInfo);

}  // namespace orvane::webview2
