// The viewer's HTML page drawn by a real browser: every character must stand
// in its own cell of the 80-column screen, so that the boxes close where the
// programs draw them.
//
// The page gets a small script that measures where the browser put each
// character and writes the rows and columns into the page; the browser runs
// headless and dumps the page it ends with.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "list_headers.h"
#include "program_run_posix.h"
#include "updater.h"

namespace {

// For every <pre class="screen">: each character's cell from its place on the
// page, against the cell that counting characters and line ends gives.
// Writes "rows R" and, per row, "row N last C" into <pre id="geometry">, and
// "off N" for the characters that are not where they belong.
constexpr std::string_view measuring_script = R"(<script>
(function () {
  const screens = document.querySelectorAll('pre.screen');
  const lines = [];
  let off = 0;
  let rowBase = 0;
  for (const pre of screens) {
    const ruler = document.createElement('span');
    ruler.textContent = '0'.repeat(80);
    pre.appendChild(ruler);
    const ruled = ruler.getBoundingClientRect();
    const cell = ruled.width / 80;
    const lineHeight = parseFloat(getComputedStyle(pre).lineHeight);
    pre.removeChild(ruler);
    const range = document.createRange();
    const walker = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
    let origin = null;
    let row = 0, column = 0;
    const last = new Map();
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.data;
      for (let i = 0; i < text.length; ++i) {
        if (text[i] === '\n') { ++row; column = 0; continue; }
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        const box = range.getBoundingClientRect();
        if (origin === null) origin = { x: box.left - column * cell, y: box.top - row * lineHeight };
        const seenColumn = Math.round((box.left - origin.x) / cell);
        const seenRow = Math.round((box.top - origin.y) / lineHeight);
        const widthOk = Math.abs(box.width - cell) < 0.5;
        if (seenColumn !== column || seenRow !== row || !widthOk) ++off;
        ++column;
        last.set(row, column);
      }
    }
    for (const [r, c] of last) lines.push('row ' + (rowBase + r) + ' last ' + c);
    rowBase += row + 1;
  }
  const out = document.createElement('pre');
  out.id = 'geometry';
  out.textContent = 'rows ' + rowBase + '\n' + lines.join('\n') + '\noff ' + off + '\n';
  document.body.appendChild(out);
})();
</script>
)";

struct geometry {
    std::map<int, int> last_column;  // row (from 0) -> its last character's column (from 1)
    int off_grid = -1;
};

geometry read_geometry(const std::string& dom)
{
    geometry g;
    std::size_t start = dom.find("<pre id=\"geometry\">");
    std::size_t end = dom.find("</pre>", start);
    if (start == std::string::npos || end == std::string::npos)
        return g;
    std::istringstream lines(dom.substr(start, end - start));
    std::string word;
    while (lines >> word) {
        if (word == "row") {
            int row = 0, column = 0;
            std::string last;
            lines >> row >> last >> column;
            g.last_column[row] = column;
        } else if (word == "off") {
            lines >> g.off_grid;
        }
    }
    return g;
}

std::string repeat(std::string_view piece, int times)
{
    std::string joined;
    for (int i = 0; i < times; ++i)
        joined += piece;
    return joined;
}

}  // namespace

TEST(render_html, boxes_close_in_their_columns_in_a_browser)
{
    std::string chromium = find_on_path("chromium");
    if (chromium.empty())
        GTEST_SKIP() << "chromium is not installed";

    bbs_tree tree;
    // The list header and one entry, as the rolling programs write them.
    std::vector<std::string> list(duviner_header.begin(), duviner_header.end());
    list.push_back(std::string(entry_prefix) + "a one-liner");
    write_bytes(tree.misc() + "/LINES.DAT", crlf_lines(list));
    // Two BBS list entries: a board name of 76 bytes and one of 3, which
    // comes out 3 bytes short, its right edge in column 78.
    std::string bottom = "|09\xB3" + repeat("\xC4", 77) + "\xB3";
    // The fields at their widths: phone 13, sysop 12, software 8, baud 5.
    std::string details = "|09\xB3 |08Phone Num:|11 " + std::string("1-555-0100   ") +
                          "   |08SysOp:|11 " + std::string("The Sysop   ") +
                          " |08Soft:|11 " + std::string("Software") +
                          "   |08Baud:|11 " + std::string("14400") + "|09 \xB3";
    std::string name_76 = "The Board " + std::string(66, '.');
    write_bytes(tree.misc() + "/DUVBBS.ASC",
                crlf_lines({"|09\xB3|11 " + name_76 + "|09\xB3", details, bottom,
                            "|09\xB3|11 Abc" + std::string(72, ' ') + "|09\xB3", details, bottom}));

    tool_result page = run_tool({"duv", "view", "--html", "LINES.DAT", "DUVBBS.ASC"}, in_directory(tree.misc()));
    ASSERT_EQ(page.exit_status, 0) << page.err;
    std::string html = page.out;
    std::size_t body_end = html.rfind("</body>");
    ASSERT_NE(body_end, std::string::npos);
    html.insert(body_end, measuring_script);
    std::string page_path = tree.root + "/page.html";
    write_bytes(page_path, html);

    std::string profile = tree.root + "/profile";
    std::filesystem::create_directory(profile);
    std::vector<std::string> argv = {chromium, "--headless", "--disable-gpu", "--disable-background-networking",
                                     "--disable-component-update", "--disable-sync", "--no-first-run",
                                     "--user-data-dir=" + profile};
    if (geteuid() == 0)
        argv.push_back("--no-sandbox");  // the browser refuses to run as root with it
    argv.push_back("--dump-dom");
    argv.push_back("file://" + page_path);
    tool_options slow;
    slow.timeout_seconds = 120;
    tool_result browser = run_tool(argv, slow);
    ASSERT_EQ(browser.exit_status, 0) << browser.err;

    geometry g = read_geometry(browser.out);
    ASSERT_GE(g.off_grid, 0) << "no measurements in the page:\n" << browser.out.substr(0, 2000) << browser.err;
    EXPECT_EQ(g.off_grid, 0) << "characters out of their cells";
    // LINES.DAT: rows 0 to 5; its picture ends with an empty row 6 (the last
    // line end). DUVBBS.ASC starts at row 7.
    const std::map<int, int> expected = {
        {0, 53}, {1, 66}, {2, 66}, {3, 53}, {4, 78}, {5, 12},  // header, entry
        {7, 79}, {8, 79}, {9, 79},                             // 76-byte board name
        {10, 78}, {11, 79}, {12, 79},                          // 3-byte board name
    };
    EXPECT_EQ(g.last_column, expected);
}
