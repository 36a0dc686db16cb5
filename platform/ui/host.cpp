/*
 * Holds the process-wide state behind the dialogs, the current host and the numbered keyboard
 * filters, and works out file dialog paths and message box buttons. The host given to
 * setDialogHost() is not owned, so its owner must reset the pointer before destroying it.
 */
#include "platform/ui/host.h"

#include <algorithm>
#include <map>

#include "platform/ui/dialog.h"
#include "platform/ui/qt_host.h"

namespace kes {

namespace {

DialogHost* g_host = nullptr;

struct Filters {
  std::map<int, MessageFilter> byHandle;
  int next = 1;
};

Filters& filters() {
  static Filters f;
  return f;
}

}  // namespace

// With initialDir "/data" the name "a.txt" becomes "/data/a.txt"; without an initialDir a relative
// name comes back unchanged.
std::string fileDialogPath(const FileDialogRequest& request, const std::string& name) {
  if (name.empty() || name[0] == '/' || request.initialDir.empty()) return name;
  std::string path = request.initialDir;
  if (path.back() != '/') path += '/';
  return path + name;
}

DialogHost& dialogHost() {
  if (g_host) return *g_host;
  static QtDialogHost qt;
  return qt;
}

void setDialogHost(DialogHost* host) { g_host = host; }

int installMessageFilter(MessageFilter filter) {
  Filters& f = filters();
  int handle = f.next++;
  f.byHandle[handle] = std::move(filter);
  return handle;
}

void removeMessageFilter(int handle) { filters().byHandle.erase(handle); }

bool callMessageFilters(int code, Dialog& target, int key, unsigned modifiers) {
  // The newest filter is asked first, as the system chains hooks.
  auto& m = filters().byHandle;
  for (auto it = m.rbegin(); it != m.rend(); ++it) {
    MessageFilter f = it->second;  // a filter may remove itself
    if (f(code, target, key, modifiers)) return true;
  }
  return false;
}

std::vector<int> messageBoxButtons(unsigned style) {
  switch (style & kMbTypeMask) {
    case kMbOkCancel: return {kIdOk, kIdCancel};
    // 3 and 4 are Abort and Retry, as the Qt host labels them.
    case kMbAbortRetryIgnore: return {3, 4, kIdIgnore};
    case kMbYesNoCancel: return {kIdYes, kIdNo, kIdCancel};
    case kMbYesNo: return {kIdYes, kIdNo};
    case kMbRetryCancel: return {4, kIdCancel};
    default: return {kIdOk};
  }
}

int messageBoxDefault(unsigned style) {
  std::vector<int> b = messageBoxButtons(style);
  // The default-button bits become an index: kMbYesNo | kMbDefButton2 gives 0x100 >> 8 = 1, so No.
  // An index past the last button falls back to the first.
  size_t i = (style & kMbDefMask) >> 8;
  return b[i < b.size() ? i : 0];
}

int messageBoxRefusal(unsigned style) {
  const std::vector<int> b = messageBoxButtons(style);
  for (int id : {kIdCancel, kIdNo, 3})
    if (std::find(b.begin(), b.end(), id) != b.end()) return id;
  return kIdOk;
}

}  // namespace kes
