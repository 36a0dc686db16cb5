// The code page a DBF export writes its texts in, worked out in Python
// with its own codecs for the tests that read a DBF back: the pages in
// the order a DBF may be written in (the master table's first, then
// Windows-1252, then each page a header mark names, in the order of the
// marks), and the page a
// run of texts ends in: the first of that order holding the letters
// written so far with the next one (a letter none holds stays out).
#pragma once

namespace kes::test {

inline constexpr const char* kDbfCodePagesPy = R"py(
import dbf
def dbf_page_order(table=None):
    order = [table] if table else []
    if 'cp1252' not in order: order.append('cp1252')
    for mark in sorted(dbf.code_pages):
        page = dbf.code_pages[mark][0]
        if mark and page and page not in ('ascii', 'utf8') and page not in order: order.append(page)
    return order
def holds(page, letters):
    try: ''.join(letters).encode(page); return True
    except UnicodeEncodeError: return False
def streamed_page(order, texts):
    at, letters = 0, []
    for text in texts:
        for ch in text:
            if ord(ch) < 128 or ch in letters: continue
            for j in range(at, len(order)):
                if holds(order[j], letters + [ch]):
                    at = j; letters.append(ch); break
    return order[at]
)py";

}  // namespace kes::test
