// sekvor-frame --sheet: the PDF read back with poppler's tools, as anyone
// who opens it would see it.

#include "characteristic/check_list.h"
#include "curves.h"
#include "shell_run.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace sekvor;
using namespace sekvor::test;

std::string Quoted(const std::string& s)
{
    return "'" + s + "'";
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One word of the page and where it lies, in points from the top left.
struct Word {
    double yMin, yMax;
    std::string text;
};

struct Page {
    double width = 0, height = 0;
    std::vector<Word> words;
};

Page Layout(const std::string& pdf)
{
    const std::string html = Shell("pdftotext -bbox " + Quoted(pdf) + " -").out;
    Page page;
    std::smatch m;
    if (std::regex_search(html, m, std::regex(R"re(<page width="([0-9.]+)" height="([0-9.]+)")re"))) {
        page.width = std::stod(m[1]);
        page.height = std::stod(m[2]);
    }
    const std::regex word(
        R"re(<word xMin="[0-9.]+" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="([0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
        page.words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]});
    return page;
}

// The line of the laid-out text that starts with this speed.
std::string RowOf(const std::string& text, int rpm)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos &&
            line.compare(start, std::to_string(rpm).size() + 1, std::to_string(rpm) + " ") == 0 &&
            line.find("až") != std::string::npos)
            return line;
        if (start != std::string::npos &&
            line.compare(start, std::to_string(rpm).size() + 1, std::to_string(rpm) + " ") == 0 &&
            line.find("–") != std::string::npos)
            return line;
    }
    return {};
}

// The locale the tool runs in: this run's (ctest runs these tests under C
// and again under cs_CZ), else C with UTF-8.
std::string ToolLocale()
{
    const char* all = std::getenv("LC_ALL");
    return all && *all && std::string(all) != "C" ? all : "C.UTF-8";
}

// The decimal separator of that locale, as the fields would take it.
char Separator()
{
    return ToolLocale().rfind("cs_", 0) == 0 ? ',' : '.';
}

// A number of the test's own with that separator: "10.00" is "10,00" in
// Czech.
std::string Sep(std::string number)
{
    std::replace(number.begin(), number.end(), '.', Separator());
    return number;
}

class SheetTool : public testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }
    std::string Curve(const std::string& content)
    {
        std::ofstream(Path("curve.txt"), std::ios::binary) << content;
        return Path("curve.txt");
    }
    ShellRun Sheet(const std::string& options, const std::string& pdf, const std::string& curve,
                   const std::string& prefix = "")
    {
        return Shell(prefix + "env LC_ALL=" + ToolLocale() + " " + Quoted(SEKVOR_FRAME_EXE) + " " + options +
                     " --sheet " + Quoted(pdf) + " " + Quoted(curve));
    }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.Path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir_;
};

// The worked example's check list, worked back by hand from its frame
// (tests/characteristic/check_list_test.cpp shows the arithmetic), as two
// decimals.
const std::pair<int, const char*> WorkedCheckList[] = {
    {1000, "10.00"}, {1500, "15.00"}, {2000, "20.00"}, {2500, "24.01"}, {3000, "27.01"},
    {3500, "29.00"}, {4000, "30.00"}, {5000, "32.01"}, {6000, "33.00"},
};

TEST_F(SheetTool, TheCheckListIsWorkedBackFromTheFrameAndReadsAsText)
{
    const std::string pdf = Path("sheet.pdf");
    const ShellRun r = Sheet("--note 'Škoda 120 L, pan Dvořák – žluťoučký kůň'", pdf, Curve(WorkedExampleFile));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string text = Shell("pdftotext -layout " + Quoted(pdf) + " -").out;
    AdvanceTable table{};
    const TransferFrame frame = *PrepareTransferFrame(table, WorkedExample(), '.');
    for (const auto& [rpm, byHand] : WorkedCheckList) {
        SCOPED_TRACE(rpm);
        const std::string row = RowOf(text, rpm);
        ASSERT_FALSE(row.empty()) << text;
        // The value on paper is the hand-worked one, and it is the one the
        // frame gives.
        char fromFrame[32];
        std::snprintf(fromFrame, sizeof fromFrame, "%.2f", ExpectedAdvanceAt(table, frame, rpm)->degrees);
        EXPECT_EQ(std::string(fromFrame), byHand);
        EXPECT_NE(row.find(" " + Sep(byHand) + " "), std::string::npos) << row;
        EXPECT_NE(row.find(Sep("±1.0")), std::string::npos) << row;
    }
    EXPECT_NE(RowOf(text, 2000).find("počet 64460"), std::string::npos); // FBCC, the frame's own count
    EXPECT_NE(RowOf(text, 3500).find("tabulka"), std::string::npos);     // 3500 rpm is not sent
    // The note with its Czech letters, the checksum, the draft's mark.
    EXPECT_NE(text.find("Škoda 120 L, pan Dvořák – žluťoučký kůň"), std::string::npos) << text;
    EXPECT_NE(text.find("Kontrolní součet rámce (XOR): D1"), std::string::npos);
    EXPECT_NE(text.find("neodesláno"), std::string::npos);
    for (const char* czech : {"Otáčky [1/min]", "Očekávaný", "naměřeno", "Zadané hodnoty", "Přenos:"})
        EXPECT_NE(text.find(czech), std::string::npos) << czech;
    // Every font is in the file, and the page renders.
    const std::string fonts = Shell("pdffonts " + Quoted(pdf)).out;
    std::istringstream lines(fonts);
    int fontCount = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("TrueType") == std::string::npos)
            continue;
        ++fontCount;
        EXPECT_NE(line.find(" yes "), std::string::npos) << "not embedded: " << line;
    }
    EXPECT_GE(fontCount, 2) << fonts;
    const ShellRun png = Shell("pdftoppm -r 30 -png " + Quoted(pdf) + " " + Quoted(Path("page")));
    EXPECT_EQ(png.status, 0) << png.out;
    EXPECT_GT(std::filesystem::file_size(Path("page-1.png")), 1000U);
}

// Twenty speeds on the shorter Letter page and nine on A4: one page, the
// paper asked for, every row there, and nothing beyond the bottom margin
// or over the footer.
TEST_F(SheetTool, ThePageLaysOutForA4AndLetter)
{
    const struct {
        const char* options;
        double width, height;
        std::vector<int> speeds;
    } rows[] = {
        {"--page A4", 595, 842, {1000, 1500, 2000, 2500, 3000, 3500, 4000, 5000, 6000}},
        {"--page Letter", 612, 792, {1000, 1500, 2000, 2500, 3000, 3500, 4000, 5000, 6000}},
        {"--page letter --check-speeds 800,1000,1200,1400,1600,1800,2000,2200,2400,2600,2800,3000,3400,3800,"
         "4200,4600,5000,5600,6000,7000",
         612,
         792,
         {800,  1000, 1200, 1400, 1600, 1800, 2000, 2200, 2400, 2600,
          2800, 3000, 3400, 3800, 4200, 4600, 5000, 5600, 6000, 7000}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.options);
        const std::string pdf = Path("sheet.pdf");
        ASSERT_EQ(Sheet(row.options, pdf, Curve(WorkedExampleFile)).status, 0);
        EXPECT_NE(Shell("pdfinfo " + Quoted(pdf)).out.find("Pages:           1\n"), std::string::npos);
        const Page page = Layout(pdf);
        EXPECT_NEAR(page.width, row.width, 1);
        EXPECT_NEAR(page.height, row.height, 1);
        const std::string text = Shell("pdftotext -layout " + Quoted(pdf) + " -").out;
        for (int rpm : row.speeds)
            EXPECT_FALSE(RowOf(text, rpm).empty()) << rpm << "\n" << text;
        double footerTop = page.height, lowestOther = 0;
        for (const Word& w : page.words) {
            EXPECT_LT(w.yMax, page.height - 30) << w.text; // 15 mm is 42 pt
            if (w.text == "Sekvor" && w.yMin > page.height / 2)
                footerTop = std::min(footerTop, w.yMin);
        }
        for (const Word& w : page.words) {
            if (w.yMin < footerTop - 1)
                lowestOther = std::max(lowestOther, w.yMax);
        }
        EXPECT_LT(lowestOther, footerTop) << "the footer is written over";
    }
}

// A curve that cannot be sent gets its sheet only as a refused draft with
// the window's reason; the status says why, as without --sheet.
TEST_F(SheetTool, ACurveThatCannotBeSentIsMarkedRefused)
{
    const struct {
        const char* name;
        std::string content;
        int status;
        const char* reason;
    } rows[] = {
        {"out of range", Sep("1\n1\n1\n1\n35.1\n1\n1\n1\n1\n1"), 3, "není v požadovaném intervalu <0,35>!"},
        {"not a number", "1\n1\nx\n1\n1\n1\n1\n1\n1\n1", 2, "Chybně zadaná hodnota! Zkuste změnit des.oddělovač."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string pdf = Path("refused.pdf");
        const ShellRun r = Sheet("", pdf, Curve(row.content));
        EXPECT_EQ(r.status, row.status) << r.out;
        const std::string text = Shell("pdftotext -layout " + Quoted(pdf) + " -").out;
        EXPECT_NE(text.find("ODMÍTNUTO – neodesláno"), std::string::npos) << text;
        EXPECT_NE(text.find(row.reason), std::string::npos) << text;
        EXPECT_EQ(text.find("počet"), std::string::npos) << "a check list without a frame";
        EXPECT_NE(text.find("(XOR): – (žádný rámec)"), std::string::npos);
    }
}

// The old file, or none, and no temporary file left behind, whatever stops
// the write; exit status 10 and the reason.
TEST_F(SheetTool, APdfThatCannotBeWrittenLeavesNothingHalfWritten)
{
    const std::string curve = Curve(WorkedExampleFile);
    const std::string old = "%PDF an older sheet";
    const struct {
        const char* name;
        std::string target;
        std::function<void(const std::string&)> prepare;
        std::string prefix; // the shell around the tool
        const char* says;
        bool rootWritesAnyway;
    } rows[] = {
        {"no such folder", Path("missing/sheet.pdf"), [](const std::string&) {}, "", "No such file or directory",
         false},
        {"a FIFO nobody reads", Path("fifo.pdf"), [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, "",
         "Není to obyčejný soubor", false},
        {"a folder", Path("folder.pdf"), [](const std::string& p) { ::mkdir(p.c_str(), 0700); }, "",
         "Není to obyčejný soubor", false},
        {"a file that may not be written", Path("readonly.pdf"),
         [&](const std::string& p) {
             std::ofstream(p) << old;
             ::chmod(p.c_str(), 0444);
         },
         "", "", true},
        {"the disk fills up (file-size limit)", Path("full.pdf"),
         [&](const std::string& p) { std::ofstream(p) << old; }, "trap \"\" XFSZ; ulimit -f 8; ", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.rootWritesAnyway && ::geteuid() == 0)
            continue; // root writes a read-only file all the same
        row.prepare(row.target);
        const auto before = Entries();
        const std::string oldContent = std::filesystem::is_regular_file(row.target) ? ReadAll(row.target) : "";
        const ShellRun r =
            Shell("sh -c " + Quoted(row.prefix + "exec env LC_ALL=C.UTF-8 \"$0\" --sheet \"$1\" \"$2\"") + " " +
                  Quoted(SEKVOR_FRAME_EXE) + " " + Quoted(row.target) + " " + Quoted(curve));
        EXPECT_EQ(r.status, 10) << r.out;
        EXPECT_NE(r.out.find("the sheet cannot be written"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(row.says), std::string::npos) << r.out;
        EXPECT_EQ(Entries(), before); // no temporary file, nothing in place of a FIFO
        if (std::filesystem::is_regular_file(row.target)) {
            EXPECT_EQ(ReadAll(row.target), oldContent);
        } else if (std::string(row.name).find("FIFO") != std::string::npos) {
            EXPECT_TRUE(std::filesystem::is_fifo(row.target));
        }
    }
}

TEST_F(SheetTool, BadSheetOptionsAreBadUsage)
{
    const std::string curve = Curve(WorkedExampleFile);
    for (const char* options :
         {"--page A5 --sheet x.pdf", "--check-speeds 500 --sheet x.pdf", "--check-speeds 1000,,2000 --sheet x.pdf",
          "--tolerance -1 --sheet x.pdf", "--note hello", "--table --sheet x.pdf"}) {
        const ShellRun r = Shell("env LC_ALL=C " + Quoted(SEKVOR_FRAME_EXE) + " " + options + " " + Quoted(curve));
        EXPECT_EQ(r.status, 64) << options << ": " << r.out;
    }
    EXPECT_EQ(Entries(), std::vector<std::string>{"curve.txt"});
}

// The check list's range with a tolerance other than 1°, given with a
// decimal point or comma whatever the locale: the expected advance ± that
// tolerance, on every row.
TEST_F(SheetTool, ANonDefaultToleranceWidensOrNarrowsEveryRange)
{
    const struct {
        const char* option;
        const char* shown;
        double tolerance;
    } rows[] = {
        {"--tolerance 0,5", "±0.5", 0.5},
        {"--tolerance 0.5", "±0.5", 0.5},
        {"--tolerance 2,5", "±2.5", 2.5},
        {"", "±1.0", 1.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.option);
        const std::string pdf = Path("sheet.pdf");
        const ShellRun r = Sheet(row.option, pdf, Curve(WorkedExampleFile));
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string text = Shell("pdftotext -layout " + Quoted(pdf) + " -").out;
        for (const auto& [rpm, byHand] : WorkedCheckList) {
            const std::string line = RowOf(text, rpm);
            char range[64];
            std::snprintf(range, sizeof range, "%.2f až %.2f", std::stod(byHand) - row.tolerance,
                          std::stod(byHand) + row.tolerance);
            EXPECT_NE(line.find(Sep(range)), std::string::npos) << rpm << ": " << line;
            EXPECT_NE(line.find(Sep(row.shown)), std::string::npos) << rpm << ": " << line;
        }
    }
}

// A tolerance is degrees of advance: 0 to 35, with either separator.
TEST_F(SheetTool, TheToleranceStaysWithinTheAdvanceRange)
{
    const std::string curve = Curve(WorkedExampleFile);
    const std::pair<const char*, int> rows[] = {{"35", 0}, {"35,0", 0}, {"35.1", 64}, {"35,5", 64}};
    for (const auto& [tolerance, status] : rows) {
        const ShellRun r = Sheet(std::string("--tolerance ") + tolerance, Path("x.pdf"), curve);
        EXPECT_EQ(r.status, status) << tolerance << ": " << r.out;
    }
}

} // namespace
