// snapshot_rows <tasks snapshot.png>: checks that the task rows of a Tasks tab
// snapshot (dark theme, a list longer than the panel) stand apart as in the
// panel, each at its full height. Prints the rows found; exits 1 when they
// are squashed or missing.
#include "support/SnapshotRows.h"

#include <QImage>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <tasks snapshot.png>\n", argv[0]);
        return 2;
    }
    const QImage image(QString::fromLocal8Bit(argv[1]));
    if (image.isNull()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 2;
    }
    const auto bands = halvex::test::taskTitleBands(image);
    for (const auto& band : bands)
        std::printf("row at y=%d, %d pixels of text\n", band.top, band.height);
    if (!halvex::test::rowsStandApart(bands)) {
        std::fprintf(stderr, "%s: the task rows are squashed or missing (%zu found)\n", argv[1], bands.size());
        return 1;
    }
    std::printf("%zu task rows, each at least 24 pixels below the one before\n", bands.size());
    return 0;
}
