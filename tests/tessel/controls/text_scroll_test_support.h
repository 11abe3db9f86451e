#pragma once
// Helpers for the tests of the text fields, the scroll bars and views, the scaled view and the system
// controls: the scroll bar's part images added to the control tests' bundle, keys typed by character,
// and the number locale of the user switched for one test.

#include "tests/tessel/controls/controls_test_support.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace text_scroll_test
{

using namespace controls_test;

// The scroll bar images, in the bundle the control tests load: blue arrows 14 x 16 (vertical bar) and
// 16 x 16 (horizontal bar), a light green track, a red thumb body and a black gripper.
inline void AddScrollBarImages()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    const std::filesystem::path resources = std::filesystem::temp_directory_path() /
                                            ("controls_test_" + std::to_string(getpid())) / "ControlsTest.app" /
                                            "Contents" / "Resources";
    WritePNG(resources / "ScrollBarUpArrow.png", 14, 16, 0, 0, 255);
    WritePNG(resources / "ScrollBarDownArrow.png", 14, 16, 0, 0, 255);
    WritePNG(resources / "ScrollBarVertTrack.png", 14, 8, 200, 255, 200);
    WritePNG(resources / "ThumbVertBody.png", 14, 8, 255, 0, 0);
    WritePNG(resources / "ThumbVertGripper.png", 8, 6, 0, 0, 0);
    WritePNG(resources / "ScrollBarLeftArrow.png", 16, 16, 0, 0, 255);
    WritePNG(resources / "ScrollBarRightArrow.png", 16, 16, 0, 0, 255);
    WritePNG(resources / "ScrollBarHorizTrack.png", 8, 16, 200, 255, 200);
    WritePNG(resources / "ThumbHorizBody.png", 8, 16, 255, 0, 0);
    WritePNG(resources / "ThumbHorizGripper.png", 6, 8, 0, 0, 0);
}

// The keys the tests press, as the keyboard sends them: virtual key code and character.
struct Key
{
    uint8_t code;
    char character;
};
constexpr Key kReturn{0x24, 0x0D};
constexpr Key kTab{0x30, 0x09};
constexpr Key kBackspace{0x33, 0x08};
constexpr Key kLeft{0x7B, 0x1C};
constexpr Key kRight{0x7C, 0x1D};
constexpr Key kUp{0x7E, 0x1E};
constexpr Key kDown{0x7D, 0x1F};

inline void PressKey(Key key)
{
    input::Type(key.code, key.character);
}

// Types printable text one key at a time (the key code does not matter to the fields).
inline void TypeText(const std::string& text)
{
    for (char c : text)
        input::Type(0x00, c);
}

// The user's number locale for the life of the object (the locale the platform's number formatter
// reads from LC_ALL); the old setting comes back afterwards.
class UserLocale
{
public:
    explicit UserLocale(const char* name)
    {
        const char* old = std::getenv("LC_ALL");
        mHad = old != nullptr;
        mOld = old ? old : "";
        setenv("LC_ALL", name, 1);
    }
    ~UserLocale()
    {
        if (mHad)
            setenv("LC_ALL", mOld.c_str(), 1);
        else
            unsetenv("LC_ALL");
    }
    // Whether the system has the locale's data at all.
    static bool Exists(const char* name)
    {
        locale_t l = newlocale(LC_NUMERIC_MASK, name, locale_t(0));
        if (l == locale_t(0))
            return false;
        freelocale(l);
        return true;
    }

private:
    bool mHad = false;
    std::string mOld;
};

} // namespace text_scroll_test
