// The document's user-interface services, as the program's document owns
// them, with a frame window, and a scripted back end.
#pragma once

#include <QWidget>
#include <memory>

#include "document/document_ui.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/testsupport.h"

namespace kes::test {

using UiDocument = DocumentUi;

struct UiFixture {
  ScriptedDialogHost host;
  UiDocument doc;
  std::unique_ptr<QWidget> frame;
  std::vector<std::string> calls;  // the document links that ran

  explicit UiFixture(bool withFrame = true) {
    ensureApp();
    doc.SetProgramTitle("Kestrin Report");
    if (withFrame) {
      frame = std::make_unique<QWidget>();
      frame->setGeometry(100, 100, 600, 400);
      doc.SetMainWindow(frame.get());
      doc.SetFrameWindow(frame.get());
    }
    KesDocUiLinks& l = doc.UiLinks();
    l.closeTitleScreen = [this] { calls.push_back("title closed"); };
    l.syncCursor = [this](int f) { calls.push_back("sync " + std::to_string(f)); };
    l.showLibraryPrompt = [this] { calls.push_back("library prompt"); };
    l.updateViewsWithHint = [this](int h) { calls.push_back("hint " + std::to_string(h)); };
  }
};

}  // namespace kes::test
