#pragma once

// Reading the task rows off a snapshot of the Tasks tab (a dark theme): each
// row's title is a band of light text pixels in the title column.

#include <QImage>

#include <vector>

namespace halvex::test {

struct TextBand {
    int top = 0;
    int height = 0;
};

// The bands of image rows in which some pixel of the columns [left, right) is
// light, from `top` down to `bottom` (excluded).
inline std::vector<TextBand> textBands(const QImage& image, int left, int right, int top, int bottom)
{
    std::vector<TextBand> bands;
    bool inBand = false;
    for (int y = top; y < bottom && y < image.height(); ++y) {
        bool light = false;
        for (int x = left; x < right && x < image.width() && !light; ++x)
            light = qGray(image.pixel(x, y)) > 128;
        if (light && !inBand)
            bands.push_back({ y, 0 });
        if (light)
            ++bands.back().height;
        inBand = light;
    }
    return bands;
}

// The title bands of a 700 x 420 Tasks snapshot, below the quick-add field and
// above the buttons, right of the section headers.
inline std::vector<TextBand> taskTitleBands(const QImage& image)
{
    return textBands(image, 75, 420, 90, image.height() - 45);
}

// Rows laid out as in the panel: at least `rows` of them, each at least
// `pitch` pixels below the one before.
inline bool rowsStandApart(const std::vector<TextBand>& bands, std::size_t rows = 6, int pitch = 24)
{
    if (bands.size() < rows)
        return false;
    for (std::size_t i = 1; i < bands.size(); ++i) {
        if (bands[i].top - bands[i - 1].top < pitch)
            return false;
    }
    return true;
}

} // namespace halvex::test
