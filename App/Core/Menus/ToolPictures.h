#pragma once
// The pictures of the 2.0/3.0 tool bar and of the BT search bar, drawn by the program itself
// into plain pixels, so that the widgets only wrap them and the drawing is tested headless.
#include <cstdint>
#include <vector>

constexpr int kToolPictureSize = 32;

struct ToolPicture {
    int width = 0;
    int height = 0;
    // Row by row, four bytes a pixel: red, green, blue, alpha (0 transparent).
    std::vector<std::uint8_t> rgba;

    bool IsNull() const { return rgba.empty(); }
};

// The picture of a button of the 2.0/3.0 tool bar or of the search bar, the one its command's
// row names, for generation 20 or 30 (any other value draws 2.0's); a null picture for an id
// neither bar has.
ToolPicture DrawToolPicture(int id, int generation);
