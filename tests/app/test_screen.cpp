// The programs on a real X display (Xvfb): what a person sees of the
// preview, and printing from the window. The program runs as it is
// installed, on Qt's xcb platform; the test looks at the screen through
// X (a grab of the root window) and types through the XTEST extension.
// Skipped where Xvfb is not installed.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/paths.h"
#include "platform/ui/lock_keys.h"
#include "samples/writers/dbf_writer.h"
#include "tests/support/minimal_report.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/program_run.h"
#include "tests/support/testsupport.h"

// Xlib's names (None, Status, ...) clash with Qt's: its headers come last.
#include "tests/app/private_display.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using namespace kes;
using test::haveXvfb;
using test::PrivateDisplay;

namespace {

// Keys typed as a person types them, through XTEST (loaded at run time:
// only its library is needed).
class Keyboard {
 public:
  explicit Keyboard(Display* d) : m_display(d) {
    m_lib = dlopen("libXtst.so.6", RTLD_NOW);
    if (m_lib) m_fake = reinterpret_cast<FakeKey>(dlsym(m_lib, "XTestFakeKeyEvent"));
  }
  // The library stays loaded: it hooks the display's closing.
  bool usable() const { return m_fake != nullptr; }
  void press(KeySym key, KeySym modifier = 0) {
    const KeyCode code = XKeysymToKeycode(m_display, key);
    const KeyCode mod = modifier ? XKeysymToKeycode(m_display, modifier) : 0;
    if (mod) m_fake(m_display, mod, True, 0);
    m_fake(m_display, code, True, 0);
    m_fake(m_display, code, False, 0);
    if (mod) m_fake(m_display, mod, False, 0);
    XFlush(m_display);
  }

 private:
  using FakeKey = int (*)(Display*, unsigned, int, unsigned long);
  Display* m_display;
  void* m_lib = nullptr;
  FakeKey m_fake = nullptr;
};

// The screen as a person sees it.
struct Grab {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Grab grabScreen(Display* d) {
  Grab g;
  const Window root = DefaultRootWindow(d);
  XWindowAttributes a;
  XGetWindowAttributes(d, root, &a);
  XImage* image = XGetImage(d, root, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (!image) return g;
  g.width = a.width;
  g.height = a.height;
  g.pixels.resize(size_t(a.width) * size_t(a.height));
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) g.pixels[size_t(y) * size_t(a.width) + size_t(x)] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
  XDestroyImage(image);
  return g;
}

// The preview's page as the grab shows it: the white area inside the
// grey the preview paints around the page (Qt's grey, a0a0a4).
struct PageArea {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
  int darkInside = 0;                              // text pixels well inside the page
  std::vector<uint32_t> content;                   // the page's pixels, row by row
};

PageArea findPage(const Grab& g) {
  PageArea p;
  constexpr uint32_t kGrey = 0xA0A0A4, kWhite = 0xFFFFFF;
  int gl = g.width, gt = g.height, gr = -1, gb = -1;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.at(x, y) == kGrey) gl = std::min(gl, x), gt = std::min(gt, y), gr = std::max(gr, x), gb = std::max(gb, y);
  if (gr < 0) return p;
  p.left = gr, p.top = gb;
  for (int y = gt; y <= gb; ++y)
    for (int x = gl; x <= gr; ++x)
      if (g.at(x, y) == kWhite)
        p.left = std::min(p.left, x), p.top = std::min(p.top, y), p.right = std::max(p.right, x),
        p.bottom = std::max(p.bottom, y);
  for (int y = p.top + 3; y <= p.bottom - 3; ++y)
    for (int x = p.left + 3; x <= p.right - 3; ++x) {
      const uint32_t c = g.at(x, y);
      if (((c >> 16) & 0xFF) < 96 && ((c >> 8) & 0xFF) < 96 && (c & 0xFF) < 96) ++p.darkInside;
    }
  for (int y = p.top; y <= p.bottom; ++y)
    for (int x = p.left; x <= p.right; ++x) p.content.push_back(g.at(x, y));
  return p;
}

// Waits for what a person would wait for on the screen: true once the
// test holds. A grab is costly, so it looks ten times a second.
bool waitFor(const std::function<bool()>& test) {
  return test::waitUntil(test, test::kHangBound, std::chrono::milliseconds(100));
}

// How many top-level windows are mapped.
int mappedWindows(Display* d) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  int mapped = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) ++mapped;
  }
  if (children) XFree(children);
  return mapped;
}

// The top-level window that has the keyboard (the focus may be on a
// window inside it); 0 for none.
Window focusedWindow(Display* d) {
  Window w = 0;
  int revert = 0;
  XGetInputFocus(d, &w, &revert);
  while (w != None && w != PointerRoot) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == root) return w;
    w = parent;
  }
  return 0;
}

// The program's largest mapped top-level window.
bool mainWindowSize(Display* d, int& width, int& height) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  width = height = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return false;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width * a.height > width * height)
      width = a.width, height = a.height;
  }
  if (children) XFree(children);
  return width > 0;
}

// A program started on the display (killed when the test ends): no print
// server, so the PDF printer is the only one; stdout and stderr into out.
test::Command onDisplay(const char* program, const std::string& script, const std::string& home,
                        const std::string& display, const std::string& out) {
  test::Command c = test::buildProgram(program, home, {script}, out, out);
  c.env.insert(c.env.end(), {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "CUPS_SERVER=" + home + "/no-cups.sock"});
  return c;
}

}  // namespace

// Each program: a report script whose actions open the preview shows its
// first page at once, Next Page and First Page show the pages they name,
// and File > Print with the print dialog's OK writes the PDF file the PDF
// printer's port names. The window starts at a size a person can use.
TEST(Screen, PreviewShowsThePagesAndFilePrintWritesThePortsFile) {
  if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed: the windows are not looked at";
  const std::string dir = test::scratchDir("screen");
  const test::OdbcSandbox& box = test::odbcSandbox();
  // 150 rows make several pages; each row names its number.
  ixw::DbfLayout layout;
  layout.fields = {{"CUSTOMER", 'C', 12, 0}};
  std::vector<std::string> records;
  std::string rows;
  for (int i = 1; i <= 150; ++i) {
    const std::string name = "Row" + std::to_string(i);
    records.push_back(ixw::recordBytes(false, {ixw::charValue(name, 12)}));
    rows += std::string(i > 1 ? "," : "") + "('" + name + "')";
  }
  test::writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, records));
  // Other tests write the same database at the same time: wait for them.
  ASSERT_EQ(std::system(("sqlite3 -cmd '.timeout 10000' '" + box.testDb + "' \"drop table if exists screenrows; create table screenrows "
                         "(customer varchar(12)); insert into screenrows values " + rows + ";\"").c_str()),
            0);
  const std::string band = "[Actions]\nMenu=FilePrintPreview\n[PageHeader]\nTextField=\"Screen test\",F,0,0,B\n"
                           "[Record]\nCharField=CUSTOMER,F,0.5\n";
  test::writeFile(dir + "/rows.kss", "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n" + band);
  test::writeFile(dir + "/rows.KSS", "[Report]\nDataSource=KesTest\nMasterTable=screenrows\n" + band);

  for (const char* program : {"kxb", "ksq"}) {
    SCOPED_TRACE(program);
    PrivateDisplay screen;
    ASSERT_NE(screen.display(), nullptr) << "Xvfb did not start";
    Keyboard keys(screen.display());
    if (!keys.usable()) GTEST_SKIP() << "the XTEST library is not installed";
    const std::string home = dir + "/home_" + program, pdf = dir + "/" + program + "_printed.pdf";
    ASSERT_EQ(std::system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str()), 0);
    std::remove(pdf.c_str());
    test::writeFile(home + "/win.ini", "[windows]\ndevice=Kestrin PDF Export,PDF,FILE:\n[devices]\nKestrin PDF Export=PDF," +
                                           pdf + "\n");
    const std::string out = dir + "/" + program + ".out";
    test::Running run(onDisplay(program, dir + (std::string(program) == "kxb" ? "/rows.kss" : "/rows.KSS"), home,
                                screen.name, out));
    ASSERT_TRUE(run.started());
    Display* d = screen.display();

    // The first page's text is there as soon as the preview is.
    PageArea first;
    ASSERT_TRUE(waitFor([&] { return findPage(grabScreen(d)).right >= 0; })) << test::readFile(out);
    ASSERT_TRUE(waitFor([&] {
      first = findPage(grabScreen(d));
      return first.darkInside > 200;
    })) << "dark pixels on the page: " << first.darkInside;
    int width = 0, height = 0;
    ASSERT_TRUE(mainWindowSize(d, width, height));
    EXPECT_GE(width, 800);
    EXPECT_GE(height, 500);

    // Next Page shows another page, First Page the first again.
    keys.press(XK_F7, XK_Shift_L);
    PageArea next;
    EXPECT_TRUE(waitFor([&] {
      next = findPage(grabScreen(d));
      return next.darkInside > 200 && next.content != first.content;
    })) << "Next Page left the first page's picture";
    keys.press(XK_F5, XK_Shift_L);
    PageArea again;
    EXPECT_TRUE(waitFor([&] {
      again = findPage(grabScreen(d));
      return again.content == first.content;
    })) << "First Page did not show the first page";

    // Close the preview; File > Print (Ctrl+P), OK: the port's file.
    // The band pane has the preview's grey too: the preview is gone when
    // no page of the first page's size is left on the screen.
    keys.press(XK_Escape);
    ASSERT_TRUE(waitFor([&] {
      const PageArea p = findPage(grabScreen(d));
      return p.right < 0 || p.right - p.left != first.right - first.left || p.bottom - p.top != first.bottom - first.top;
    })) << "the preview stayed";
    const Window mainWindow = focusedWindow(d);
    keys.press(XK_p, XK_Control_L);
    // The print dialog is up once a second window is mapped, and takes
    // the keys once it has the focus.
    ASSERT_TRUE(waitFor([&] {
      const Window focused = focusedWindow(d);
      return mappedWindows(d) >= 2 && focused != 0 && focused != mainWindow;
    })) << "no print dialog";
    keys.press(XK_Return);
    ASSERT_TRUE(waitFor([&] { return pathExists(pdf) && test::readFile(pdf).find("%%EOF") != std::string::npos; }))
        << test::readFile(out);
    ASSERT_EQ(std::system(("pdftotext -raw '" + pdf + "' '" + dir + "/pdf.txt'").c_str()), 0);
    const std::string text = test::readFile(dir + "/pdf.txt");
    EXPECT_NE(text.find("Row1\n"), std::string::npos) << text;
  }
}

// Caps Lock and Num Lock pressed on a display's keyboard: what the status
// bar reads of them follows each press.
TEST(Screen, TheLockKeysAreReadFromTheDisplaysKeyboard) {
  if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  PrivateDisplay x;
  ASSERT_NE(x.display(), nullptr);
  Keyboard keys(x.display());
  if (!keys.usable()) GTEST_SKIP() << "the XTEST library is not installed";
  auto locks = [&] {
    XSync(x.display(), False);
    return keyboardLocksOf(x.display());
  };
  ASSERT_TRUE(locks().known);
  EXPECT_FALSE(locks().capsLock);
  EXPECT_FALSE(locks().numLock);
  keys.press(XK_Caps_Lock);
  EXPECT_TRUE(test::waitUntil([&] { return locks().capsLock; }));
  EXPECT_FALSE(locks().numLock);
  keys.press(XK_Num_Lock);
  EXPECT_TRUE(test::waitUntil([&] { return locks().numLock; }));
  keys.press(XK_Caps_Lock);
  EXPECT_TRUE(test::waitUntil([&] { return !locks().capsLock; }));
  EXPECT_TRUE(locks().numLock);
}

// A report another program holds, named on the command line: the window
// asks whether to make a copy. SIGTERM, SIGINT or SIGHUP while the
// question waits ends the program as the close box ends it (0, nothing
// said), with no answer taken: no copy is made and the held report stays
// byte for byte as it was. In both programs.
TEST(Screen, ASignalEndsTheProgramWhileItsStartUpQuestionWaits) {
  if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  const std::string dir = test::scratchDir("screen_question");
  PrivateDisplay screen;
  ASSERT_NE(screen.display(), nullptr) << "Xvfb did not start";
  Display* d = screen.display();
  // The question is up once a window smaller than the program's main
  // window has the keyboard.
  auto questionUp = [d] {
    int width = 0, height = 0;
    const Window focused = focusedWindow(d);
    XWindowAttributes a;
    return focused != 0 && mainWindowSize(d, width, height) && XGetWindowAttributes(d, focused, &a) &&
           a.width * a.height < width * height;
  };
  for (const char* program : {"kxb", "ksq"}) {
    SCOPED_TRACE(program);
    const std::string held = dir + "/orders." + program, copy = dir + "/Copy of orders." + program;
    ASSERT_TRUE(test::writeMinimalReportFile(held));
    const std::string before = test::readFile(held);
    // The other program holds the report, offscreen.
    test::Running holder(test::buildProgram(program, dir + "/holder", {held}, dir + "/holder.out", dir + "/holder.out"));
    ASSERT_TRUE(test::waitUntil([&] { return holder.holdsLock(held) || holder.ended(); }));
    ASSERT_TRUE(holder.holdsLock(held)) << test::readFile(dir + "/holder.out");
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(strsignal(signal));
      const std::string home = dir + "/home_" + program + std::to_string(signal), out = home + ".out";
      std::filesystem::create_directories(home);
      test::Running run(onDisplay(program, held, home, screen.name, out));
      ASSERT_TRUE(run.started());
      ASSERT_TRUE(waitFor([&] { return questionUp() || run.ended(); })) << test::readFile(out);
      ASSERT_FALSE(run.ended()) << test::readFile(out);
      run.send(signal);
      EXPECT_EQ(run.wait(test::kHangBound), 0);
      // Nothing said (the sanitizers' own report of a display library
      // may follow).
      EXPECT_EQ(test::readFile(out).find(std::string(program) + ":"), std::string::npos) << test::readFile(out);
      EXPECT_FALSE(pathExists(copy));
      EXPECT_EQ(test::readFile(held), before);
    }
    holder.terminate();
    EXPECT_EQ(holder.wait(), 0) << test::readFile(dir + "/holder.out");
    EXPECT_EQ(test::readFile(held), before);
  }
}
