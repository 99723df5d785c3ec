// Saves one of two characteristic files over and over through the same
// path "Ulož" uses, until killed. soak_test kills it with SIGKILL at random
// moments and checks the file is always one of the two, whole.
//
//   save_loop FILE

#include "files/characteristic_file.h"
#include "files/file_io.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 64;
    const QString file = QString::fromLocal8Bit(argv[1]);
    // Long lines make each write take long enough to be caught half-way.
    const sekvor::AdvanceBreakpoints a{std::string(200000, 'a'), "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    const sekvor::AdvanceBreakpoints b{"10", "15", "20", "24", "27", "29", "30", "32", "33", std::string(300000, 'b')};
    std::puts("saving");
    std::fflush(stdout);
    for (unsigned i = 0;; ++i)
        sekvor::WriteWholeFile(file, sekvor::FormatCharacteristicFile(i % 2 ? a : b, sekvor::EmptyField::Keep));
}
