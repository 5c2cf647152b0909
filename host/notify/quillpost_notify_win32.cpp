// quillpost_notify.dll: Windows toasts for a program without a package. The identity lives
// under HKCU (an application user model id with a custom activator), the activator is a COM
// class registered by the running process, and toasts go through the WinRT notification
// classes, reached with interfaces declared here from their published ABI.
#include "notify/quillpost_notify.h"
#include "notify/toast_xml.h"

#include <windows.h>

#include <objbase.h>
#include <roapi.h>
#include <shellapi.h>
#include <shobjidl.h>
#include <winstring.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

// ---- the WinRT interfaces used, in their vtable order ----------------------------------------

using IInspectableBase = IInspectable;

struct IXmlDocument : IInspectableBase {};  // passed on, never called

struct IXmlDocumentIO : IInspectableBase {
  virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;
};

struct IToastNotification : IInspectableBase {};

// The order of declaration fixes each method's vtable slot, so get_Tag has to stand between the
// two setters although nothing here calls it. Methods may be left off the end of an interface,
// since that moves no slot.
struct IToastNotification2 : IInspectableBase {
  virtual HRESULT STDMETHODCALLTYPE put_Tag(HSTRING value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Tag(HSTRING* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Group(HSTRING value) = 0;
};

struct IToastNotificationFactory : IInspectableBase {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IXmlDocument* content,
                                                            IToastNotification** value) = 0;
};

struct IToastNotifier : IInspectableBase {
  virtual HRESULT STDMETHODCALLTYPE Show(IToastNotification* notification) = 0;
};

struct IToastNotificationManagerStatics : IInspectableBase {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING applicationId,
                                                              IToastNotifier** result) = 0;
};

// Only RemoveGroupedTagWithId and ClearWithId are called; the others hold their places.
// IInspectable fills slots 0 to 5, so these two sit in slots 8 and 12.
struct IToastNotificationHistory : IInspectableBase {
  virtual HRESULT STDMETHODCALLTYPE RemoveGroup(HSTRING group) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveGroupWithId(HSTRING group, HSTRING applicationId) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveGroupedTagWithId(HSTRING tag, HSTRING group,
                                                           HSTRING applicationId) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveGroupedTag(HSTRING tag, HSTRING group) = 0;
  virtual HRESULT STDMETHODCALLTYPE Remove(HSTRING tag) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearWithId(HSTRING applicationId) = 0;
};

struct IToastNotificationManagerStatics2 : IInspectableBase {
  virtual HRESULT STDMETHODCALLTYPE get_History(IToastNotificationHistory** value) = 0;
};

struct NotificationUserInputData {
  LPCWSTR Key;
  LPCWSTR Value;
};

// A classic COM interface: it derives from IUnknown, not IInspectable, which puts Activate in slot
// 3.
struct INotificationActivationCallback : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Activate(LPCWSTR appUserModelId, LPCWSTR invokedArgs,
                                             const NotificationUserInputData* data,
                                             ULONG count) = 0;
};

// Each IID has to match the interface struct of the same name. Results come back through void**,
// so the compiler cannot notice a mismatch and calls would go through the wrong vtable.
constexpr IID kIXmlDocument = {
    0xf7f3a506, 0x1e87, 0x42d6, {0xbc, 0xfb, 0xb8, 0xc8, 0x09, 0xfa, 0x54, 0x94}};
constexpr IID kIXmlDocumentIO = {
    0x6cd0e74e, 0xee65, 0x4489, {0x9e, 0xbf, 0xca, 0x43, 0xe8, 0x7b, 0xa6, 0x37}};
constexpr IID kIToastNotification2 = {
    0x9dfb9fd1, 0x143a, 0x490e, {0x90, 0xbf, 0xb9, 0xfb, 0xa7, 0x13, 0x2d, 0xe7}};
constexpr IID kIToastNotificationFactory = {
    0x04124b20, 0x82c6, 0x4229, {0xb1, 0x09, 0xfd, 0x9e, 0xd4, 0x66, 0x2b, 0x53}};
constexpr IID kIToastNotificationManagerStatics = {
    0x50ac103f, 0xd235, 0x4598, {0xbb, 0xef, 0x98, 0xfe, 0x4d, 0x1a, 0x3a, 0xd4}};
constexpr IID kIToastNotificationManagerStatics2 = {
    0x7ab93c52, 0x0e48, 0x4750, {0xba, 0x9d, 0x1a, 0x41, 0x13, 0x98, 0x18, 0x47}};
constexpr IID kINotificationActivationCallback = {
    0x53e31837, 0x6600, 0x4a81, {0x93, 0x95, 0x75, 0xcf, 0xfe, 0x74, 0x6f, 0x94}};

// Owns one COM reference and releases it at the end of the scope. put and putVoid hand out the raw
// pointer's address without releasing what it holds, so fill a Ref only while it is empty. Copying
// is deleted because two copies would release the same reference.
template <class T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (p) p->Release();
  }
  T** put() { return &p; }
  void** putVoid() { return reinterpret_cast<void**>(&p); }
  T* operator->() const { return p; }
};

// Owns an HSTRING made from a copy of the text. Empty text gives a null HSTRING, which WinRT takes
// as the empty string and WindowsDeleteString accepts. A temporary in an argument list lives until
// the whole call expression ends, so its handle is valid during the call.
class HString {
 public:
  explicit HString(const std::wstring& text) {
    WindowsCreateString(text.c_str(), UINT32(text.size()), &value_);
  }
  HString(const HString&) = delete;
  HString& operator=(const HString&) = delete;
  ~HString() { WindowsDeleteString(value_); }
  HSTRING get() const { return value_; }

 private:
  HSTRING value_ = nullptr;
};

// ---- state --------------------------------------------------------------------------------

std::wstring widen(const char* utf8) {
  if (utf8 == nullptr || *utf8 == 0) return {};
  // A length of -1 makes the conversion count the terminating zero too: "abc" gives n = 4 and a
  // string of 3. The second call then writes its zero onto the string's own terminator. A failed
  // count gives n = 0 and an empty result.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring out(size_t(n > 0 ? n - 1 : 0), L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), n);
  return out;
}

// Counts as widen does, but in bytes: a lone euro sign is one UTF-16 unit and three UTF-8 bytes,
// so n = 4 and the result has size 3. Null gives an empty string.
std::string narrow(const wchar_t* text) {
  if (text == nullptr || *text == 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

thread_local std::string t_lastError;

// Stores a text such as "0x80070005 (LoadXml)" and returns the HRESULT as an int. S_OK becomes -1,
// so that a failure can never read as success to a caller that tests for 0.
int fail(HRESULT hr, const char* what) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  t_lastError = std::string(code) + " (" + what + ")";
  return hr != S_OK ? int(hr) : -1;
}

int failText(const char* text) {
  t_lastError = text;
  return -1;
}

// Shared by the calling thread and by activations, which may come on another one, so every access
// holds the mutex. launchedByClick without launchTaken means that the launching click is still
// awaited. appId is set together with initialized, and a non-zero classCookie means the activator
// class is registered.
struct State {
  std::mutex mutex;
  bool initialized = false;
  std::wstring appId;
  qpn_activated_fn onClick = nullptr;
  void* user = nullptr;
  bool launchedByClick = false;  // the first activation is the launch, not a click
  bool launchTaken = false;
  std::string launchPayload;
  DWORD classCookie = 0;
};

State& state() {
  static State s;
  return s;
}

// In a process started by a click, the first activation is stored for qpn_launch_payload and not
// passed on. If click A starts the program and click B follows, A is stored and B goes to the
// callback.
void activated(const wchar_t* invokedArgs) {
  const std::string payload = narrow(invokedArgs);
  qpn_activated_fn onClick = nullptr;
  void* user = nullptr;
  {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.launchedByClick && !s.launchTaken) {
      s.launchTaken = true;
      s.launchPayload = payload;
      return;
    }
    onClick = s.onClick;
    user = s.user;
  }
  // The callback runs after the lock is released: it may call this library again, and std::mutex
  // cannot be locked twice by one thread. The payload pointer lasts only for the call, and an
  // empty payload is not reported.
  if (onClick != nullptr && !payload.empty()) onClick(user, payload.c_str());
}

// ---- the activator ------------------------------------------------------------------------

class Activator final : public INotificationActivationCallback {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kINotificationActivationCallback)) {
      *out = static_cast<INotificationActivationCallback*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The constant counts mean that a caller's Release never destroys the object, which has static
  // storage and is not on the heap.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // one static instance
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Activate(LPCWSTR, LPCWSTR invokedArgs,
                                     const NotificationUserInputData*, ULONG) override {
    activated(invokedArgs);
    return S_OK;
  }
};

// Gives COM the activator. Every CreateInstance answers with the same static object, so no
// activation has state of its own; what must be kept goes into State.
class ActivatorFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    static Activator activator;
    return activator.QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

ActivatorFactory g_factory;

// Creates the key when it is missing, parents included, and writes one string value under the
// current user. A null name writes the key's default value.
bool writeValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &handle, nullptr) != ERROR_SUCCESS)
    return false;
  // The size is in bytes and includes the terminating zero: "abc" takes (3 + 1) * 2 = 8.
  const LONG result =
      RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     DWORD((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
  return result == ERROR_SUCCESS;
}

// qpn_init writes -ToastActivated into the registered command line, and COM adds -Embedding when
// it starts a local server; either one counts. The scan skips the program path at index 0. If the
// command line cannot be split, args is null and the answer is false.
bool launchedFromToast() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  bool found = false;
  for (int i = 1; args != nullptr && i < count; ++i)
    found = found || wcscmp(args[i], L"-ToastActivated") == 0 || wcscmp(args[i], L"-Embedding") == 0;
  LocalFree(args);
  return found;
}

template <class T>
HRESULT activationFactory(const wchar_t* runtimeClass, const IID& iid, Ref<T>& out) {
  // The name has to outlive the call, so it is a local and not a bare handle.
  const HString name{runtimeClass};
  return RoGetActivationFactory(name.get(), iid, out.putVoid());
}

}  // namespace

namespace {

// Clears all of the program's toasts, ignoring id, or removes the single one with this id. The id
// is copied out of the state so that the lock is not held during the WinRT calls.
int withHistory(int32_t id, bool all) {
  std::wstring appId;
  {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.initialized) return failText("not initialised");
    appId = s.appId;
  }
  Ref<IToastNotificationManagerStatics2> manager;
  HRESULT hr = activationFactory(L"Windows.UI.Notifications.ToastNotificationManager",
                                 kIToastNotificationManagerStatics2, manager);
  if (FAILED(hr)) return fail(hr, "ToastNotificationManager");
  Ref<IToastNotificationHistory> history;
  hr = manager->get_History(history.put());
  if (FAILED(hr)) return fail(hr, "History");
  // For id 42 this removes tag "42" in group "quillpost", the pair that qpn_show sets. A change to
  // either has to be made in both places.
  hr = all ? history->ClearWithId(HString(appId).get())
           : history->RemoveGroupedTagWithId(HString(std::to_wstring(id)).get(),
                                             HString(L"quillpost").get(),
                                             HString(appId).get());
  return FAILED(hr) ? fail(hr, all ? "ClearWithId" : "RemoveGroupedTagWithId") : 0;
}

}  // namespace

extern "C" {

QPN_API int qpn_register_activator(const char* activator_clsid) {
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    // Makes a repeated call harmless, including the one from qpn_init after an earlier call at
    // process start.
    if (s.classCookie != 0) return 0;
  }
  CLSID activator{};
  if (FAILED(CLSIDFromString(widen(activator_clsid).c_str(), &activator)))
    return failText("bad activator GUID");
  const bool launched = launchedFromToast();
  {
    // The flag is set before the class is registered, because an activation may arrive as soon as
    // COM knows the class. With the flag still false, the launching click would be handled as an
    // ordinary one and not kept as the launch payload.
    std::lock_guard lock(s.mutex);
    s.launchedByClick = launched;
  }
  DWORD cookie = 0;
  // REGCLS_MULTIPLEUSE lets one registration serve repeated activations. On failure classCookie
  // stays 0, so a later call tries again.
  const HRESULT hr = CoRegisterClassObject(activator, &g_factory, CLSCTX_LOCAL_SERVER,
                                           REGCLS_MULTIPLEUSE, &cookie);
  if (FAILED(hr)) return fail(hr, "CoRegisterClassObject");
  std::lock_guard lock(s.mutex);
  s.classCookie = cookie;
  return 0;
}

QPN_API int qpn_init(const char* app_name, const char* app_id, const char* activator_clsid,
                     qpn_activated_fn on_click, void* user) {
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    // The callback is stored before the check, so a second qpn_init can change the receiver
    // without repeating the registration.
    s.onClick = on_click;
    s.user = user;
    if (s.initialized) return 0;
  }
  const HRESULT ro = RoInitialize(RO_INIT_SINGLETHREADED);
  // RPC_E_CHANGED_MODE means the thread already belongs to another kind of apartment, which can be
  // used as it is.
  if (FAILED(ro) && ro != RPC_E_CHANGED_MODE) return fail(ro, "RoInitialize");
  // Without the notification classes there is nothing to show toasts with (as under wine).
  Ref<IToastNotificationManagerStatics> manager;
  const HRESULT found = activationFactory(L"Windows.UI.Notifications.ToastNotificationManager",
                                          kIToastNotificationManagerStatics, manager);
  // This test comes before the registry writes, so a system without these classes keeps its
  // registry unchanged.
  if (FAILED(found)) return fail(found, "ToastNotificationManager");

  const std::wstring appId = widen(app_id);
  const std::wstring clsid = widen(activator_clsid);
  // The same id names the registry key below and is passed to the notifier in qpn_show; all three
  // have to agree for Windows to connect them.
  SetCurrentProcessExplicitAppUserModelID(appId.c_str());
  wchar_t program[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, program, DWORD(std::size(program)));
  // A path that does not fit is cut and the buffer size is returned, so a length of 1040 (260 * 4)
  // counts as failure.
  if (length == 0 || length >= std::size(program)) return failText("program path unknown");
  const std::wstring appKey = L"Software\\Classes\\AppUserModelId\\" + appId;
  const std::wstring serverKey = L"Software\\Classes\\CLSID\\" + clsid + L"\\LocalServer32";
  // The program's key points to the activator's CLSID, and the CLSID's key holds the command that
  // starts the program. The quotes keep a path with spaces in one piece, and launchedFromToast
  // looks for the argument after it.
  if (!writeValue(appKey, L"DisplayName", widen(app_name)) ||
      !writeValue(appKey, L"CustomActivator", clsid) ||
      !writeValue(serverKey, nullptr,
                  L"\"" + std::wstring(program, length) + L"\" -ToastActivated"))
    return failText("could not register the program's notification identity");
  const int registered = qpn_register_activator(activator_clsid);
  if (registered != 0) return registered;
  // initialized is set last, so after a failure in any step above, qpn_init can be called again
  // and runs them all.
  std::lock_guard lock(s.mutex);
  s.appId = appId;
  s.initialized = true;
  return 0;
}

QPN_API int qpn_launch_payload(char* buf, int capacity) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.launchedByClick && !s.launchTaken) return -2;
  if (s.launchPayload.empty()) return 0;
  // The terminating zero needs room as well: a payload of 5 bytes fits a capacity of 6, while 5
  // gives -1. The payload is not used up, so the caller can try again with a larger buffer.
  if (buf == nullptr || capacity <= int(s.launchPayload.size())) return -1;
  s.launchPayload.copy(buf, s.launchPayload.size());
  buf[s.launchPayload.size()] = '\0';
  return int(s.launchPayload.size());
}

QPN_API int qpn_show(int32_t id, const char* title, const char* body, const char* third,
                     const char* payload) {
  std::wstring appId;
  {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.initialized) return failText("not initialised");
    appId = s.appId;
  }
  // A null title, body or payload becomes empty text, while a null third is passed on as null.
  const std::string xml = qp::notify::toastXml(title != nullptr ? title : "",
                                               body != nullptr ? body : "", third,
                                               payload != nullptr ? payload : "");
  Ref<IInspectable> document;
  {
    const HString name{L"Windows.Data.Xml.Dom.XmlDocument"};
    const HRESULT hr = RoActivateInstance(name.get(), document.put());
    if (FAILED(hr)) return fail(hr, "XmlDocument");
  }
  // One document is used through two interfaces: this one loads the text, and IXmlDocument is what
  // the toast factory takes.
  Ref<IXmlDocumentIO> io;
  HRESULT hr = document->QueryInterface(kIXmlDocumentIO, io.putVoid());
  if (FAILED(hr)) return fail(hr, "IXmlDocumentIO");
  hr = io->LoadXml(HString(widen(xml.c_str())).get());
  if (FAILED(hr)) return fail(hr, "LoadXml");
  Ref<IXmlDocument> content;
  hr = document->QueryInterface(kIXmlDocument, content.putVoid());
  if (FAILED(hr)) return fail(hr, "IXmlDocument");

  Ref<IToastNotificationFactory> factory;
  hr = activationFactory(L"Windows.UI.Notifications.ToastNotification",
                         kIToastNotificationFactory, factory);
  if (FAILED(hr)) return fail(hr, "ToastNotification");
  Ref<IToastNotification> toast;
  hr = factory->CreateToastNotification(content.p, toast.put());
  if (FAILED(hr)) return fail(hr, "CreateToastNotification");
  // The same tag and group replace a toast of the same id that is still on screen.
  Ref<IToastNotification2> tagged;
  hr = toast->QueryInterface(kIToastNotification2, tagged.putVoid());
  if (FAILED(hr)) return fail(hr, "IToastNotification2");
  // Tag and group have to be set before Show, and they are also what qpn_cancel finds the toast
  // by.
  tagged->put_Tag(HString(std::to_wstring(id)).get());
  tagged->put_Group(HString(L"quillpost").get());

  Ref<IToastNotificationManagerStatics> manager;
  hr = activationFactory(L"Windows.UI.Notifications.ToastNotificationManager",
                         kIToastNotificationManagerStatics, manager);
  if (FAILED(hr)) return fail(hr, "ToastNotificationManager");
  Ref<IToastNotifier> notifier;
  // The program has no package to take an identity from, so the notifier is given the id that
  // qpn_init registered.
  hr = manager->CreateToastNotifierWithId(HString(appId).get(), notifier.put());
  if (FAILED(hr)) return fail(hr, "CreateToastNotifierWithId");
  hr = notifier->Show(toast.p);
  return FAILED(hr) ? fail(hr, "Show") : 0;
}

QPN_API int qpn_cancel(int32_t id) {
  return withHistory(id, false);
}

QPN_API int qpn_cancel_all(void) {
  return withHistory(0, true);
}

QPN_API const char* qpn_last_error(void) {
  // The pointer belongs to this thread's string and may become invalid at the thread's next
  // failure. A successful call does not clear the text, so read it only after a call has failed.
  return t_lastError.c_str();
}

}  // extern "C"
