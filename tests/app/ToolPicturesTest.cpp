/*
 * Checks the toolbar pictures that DrawToolPicture makes for each bar's tool ids at generations 20
 * and 30. Every tool must get a square picture with a see-through rim, a mostly opaque tile and
 * white in it. No two tools of one bar, or of one generation, may share the same pixels. Some
 * commands must look different between generations, others the same.
 */
#include "App/Core/Menus/ToolPictures.h"
#include "App/Core/Base/CommandIds.h"
#include "App/Core/Menus/ToolBarLayout.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// A bar to check: its label only names failures, its generation goes to DrawToolPicture, and
// kToolSeparator entries among its tools are skipped.
struct Bar {
    const char* name;
    int generation;
    std::vector<int> tools;
};

std::vector<Bar> Bars()
{
    return {
        {"2.0", 20, V2ToolArrangement(20, false)},
        {"3.0", 30, V2ToolArrangement(30, false)},
        {"3.0 RSS", 30, V2ToolArrangement(30, true)},
        {"search", 30, {IDC_SEARCH_DOWNLOAD, IDC_SEARCH_CLEAR}},
    };
}

// The RGBA bytes as a string, so that pictures compare by value and can be kept in a std::set.
std::string Pixels(const ToolPicture& picture)
{
    return std::string(picture.rgba.begin(), picture.rgba.end());
}

} // namespace

TEST(ToolPictures, EachToolOfEachBarHasAPictureOfItsOwn)
{
    for (const Bar& bar : Bars()) {
        std::set<std::string> seen;
        for (int id : bar.tools) {
            if (id == kToolSeparator)
                continue;
            const ToolPicture picture = DrawToolPicture(id, bar.generation);
            ASSERT_FALSE(picture.IsNull()) << bar.name << " " << id;
            EXPECT_EQ(picture.width, kToolPictureSize) << bar.name << " " << id;
            EXPECT_EQ(picture.height, kToolPictureSize) << bar.name << " " << id;
            // Four bytes per pixel, so kToolPictureSize squared pixels must give exactly that many
            // bytes times four.
            ASSERT_EQ(picture.rgba.size(), size_t(kToolPictureSize) * kToolPictureSize * 4);

            // Not blank: a see-through rim around an opaque tile, with a light glyph on a
            // darker ground.
            std::set<unsigned> colours;
            int opaque = 0, clear = 0;
            // Alpha is the fourth byte of each pixel; fully clear pixels are counted and skipped,
            // so their colour never counts.
            for (size_t i = 0; i < picture.rgba.size(); i += 4) {
                const unsigned alpha = picture.rgba[i + 3];
                if (alpha == 0) {
                    ++clear;
                    continue;
                }
                if (alpha == 255)
                    ++opaque;
                // Packs red, green and blue into 24 bits, so pure white is 0xFFFFFF.
                colours.insert(picture.rgba[i] << 16 | picture.rgba[i + 1] << 8 |
                               picture.rgba[i + 2]);
            }
            // More than half of all pixels must be fully opaque; partly see-through edge pixels
            // count toward colours but not here.
            EXPECT_GT(opaque, kToolPictureSize * kToolPictureSize / 2) << bar.name << " " << id;
            EXPECT_GT(clear, 0) << bar.name << " " << id;
            EXPECT_GE(colours.size(), 2u) << bar.name << " " << id;
            EXPECT_TRUE(colours.count(0xFFFFFF)) << bar.name << " " << id;

            // insert gives false when an identical picture was already drawn for this bar.
            EXPECT_TRUE(seen.insert(Pixels(picture)).second)
                << bar.name << ": " << id << " looks like another tool of the bar";
        }
    }
}

TEST(ToolPictures, TheBarsDifferByGenerationWhereTheirButtonsDo)
{
    for (int id : {IDC_TB2_ADD_TASK, IDC_TB_START, IDC_TB_PAUSE, IDC_TB_REMOVE, IDC_TB_SETTINGS})
        EXPECT_NE(Pixels(DrawToolPicture(id, 20)), Pixels(DrawToolPicture(id, 30))) << id;
    for (int id : {IDC_TB_OPEN_FOLDER, IDC_TB_ACTION})
        EXPECT_EQ(Pixels(DrawToolPicture(id, 20)), Pixels(DrawToolPicture(id, 30))) << id;

    // Buttons that run the same command look the same; the hidden exit button has one too.
    EXPECT_EQ(Pixels(DrawToolPicture(IDC_SEARCH_DOWNLOAD, 30)),
              Pixels(DrawToolPicture(IDC_TB_DOWNLOAD, 30)));
    EXPECT_FALSE(DrawToolPicture(ID_APP_EXIT, 30).IsNull());
    // Across a generation's bars too, each command has a picture of its own.
    for (int generation : {20, 30}) {
        // A fresh set for each generation: the same command may share pixels across generations,
        // but not two commands within one.
        std::set<std::string> seen;
        for (int id :
             {IDC_TB2_ADD_TASK, IDC_TB_ADD_RSS, IDC_TB_ADD_URL, IDC_TB_START, IDC_TB_PAUSE,
              IDC_TB_REMOVE, IDC_TB_UP, IDC_TB_DOWN, IDC_TB_SETTINGS, IDC_TB_BT_FILE,
              IDC_TB_OPEN_FOLDER, ID_APP_EXIT, IDC_TB_ACTION, IDC_TB_UPDATE_FEED, IDC_TB_DOWNLOAD})
            EXPECT_TRUE(seen.insert(Pixels(DrawToolPicture(id, generation))).second)
                << generation << " " << id;
    }
    // Ids of neither bar get none.
    EXPECT_TRUE(DrawToolPicture(IDC_TB_BT_PROPERTY, 20).IsNull());
}
