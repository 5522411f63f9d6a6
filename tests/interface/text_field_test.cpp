// Text and value fields fed from the real keyboard queue: the editing keys, the character set,
// the key callback, the capacity, and value fields of numbers and choices.
#include "audio_input/keyboard.h"
#include "core/game_state.h"
#include "interface/ui/text_field.h"
#include "interface/value_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keyboard codes in decimal, in the same numbering as the KEY_ constants: 14 is 0x0E and 199 is
// 0xC7.
constexpr int K_BACKSPACE = 14, K_HOME = 199, K_END = 207, K_DELETE = 211;

// One key pressed and released, then handed to the field being edited.
void type_key(text_field* f, int key, bool shift = false)
{
    // Drops whatever earlier keys left behind, so the field sees this key alone.
    key_clear_all();
    key_poll();
    if (shift) {
        key_event(KEY_LSHIFT, true, 0);
        // Shift has to be known as held before the key itself arrives, so it gets a poll of its
        // own.
        key_poll();
    }
    key_event(key, true, 0);
    textfield_edit_key(f);
    key_event(key, false, 0);
    if (shift) key_event(KEY_LSHIFT, false, 0);
    key_poll();
}
void type_text(text_field* f, const char* text)
{
    for (const char* p = text; *p; ++p) {
        // key_from_ascii gives the key in the low seven bits and the need for Shift in bit 0x80,
        // so a capital Z is typed as the Z key with left Shift held. The cast keeps characters
        // above 127 from becoming negative.
        int k = key_from_ascii(static_cast<unsigned char>(*p));
        type_key(f, k & 0x7F, (k & 0x80) != 0);
    }
}
std::string text_of(const text_field* f)
{
    char out[64] = {};
    // A failed read gives a marker text, so it cannot be mistaken for a field that is empty.
    return textfield_get_text(f, out, sizeof out) ? std::string(out) : std::string("<none>");
}

std::vector<int> Callback_keys;
// The mask removes the modifier bits, so the tests can compare plain key codes.
void record_key(int32_t key) { Callback_keys.push_back(key & KEY_MASK); }

class TextField : public ::testing::Test {
protected:
    text_field f;
    void SetUp() override
    {
        key_init(0);
        textfield_construct(&f);
        Callback_keys.clear();
    }
    void TearDown() override
    {
        // The field is destroyed while the keyboard module is still up, since a field being edited
        // holds the game keys disabled.
        textfield_destroy(&f);
        key_reset_module();
    }
};

TEST_F(TextField, EditingKeysAsATable)
{
    struct key_case {
        const char* start;   // typed first
        std::vector<int> keys;
        const char* text;
        int cursor;
    };
    // Keys that have nothing to act on, such as Delete at the end, leave text and cursor alone.
    // For abc, Left puts the cursor at 2 and Backspace removes the b before it, which leaves ac
    // with the cursor at 1.
    const key_case cases[] = {
        {"", {K_BACKSPACE}, "", 0},
        {"ab", {K_DELETE}, "ab", 2},
        {"ab", {KEY_RIGHT}, "ab", 2},
        {"ab", {K_HOME, KEY_LEFT}, "ab", 0},
        {"abc", {KEY_LEFT, K_BACKSPACE}, "ac", 1},
        {"abc", {K_HOME, K_DELETE}, "bc", 0},
        {"abc", {K_HOME, KEY_RIGHT, K_END}, "abc", 3},
        {"ac", {KEY_LEFT, 0x30 /* b */}, "abc", 2},
    };
    for (const key_case& c : cases) {
        // A new buffer for each case, so no text or cursor position carries over from the last
        // one.
        textfield_release(&f);
        textfield_alloc(&f, 16);
        ASSERT_TRUE(textfield_begin_edit(&f, true));
        type_text(&f, c.start);
        for (int k : c.keys) type_key(&f, k);
        EXPECT_EQ(text_of(&f), c.text) << c.start;
        EXPECT_EQ(textfield_get_cursor(&f), c.cursor) << c.start;
    }
}

TEST_F(TextField, TakesOnlyTheTextCharactersAndPassesOtherKeysOn)
{
    textfield_alloc(&f, 32);
    ASSERT_TRUE(textfield_begin_edit(&f, true));
    textfield_set_callback(&f, record_key);
    // All of these are accepted except the backquote, the bar and the tilde, which leave no trace
    // in the text.
    type_text(&f, "aZ9 !/:@[_{}`|~");
    EXPECT_EQ(text_of(&f), "aZ9 !/:@[_{}");
    type_key(&f, KEY_TAB);
    EXPECT_EQ(text_of(&f), "aZ9 !/:@[_{}");
    ASSERT_FALSE(Callback_keys.empty());
    EXPECT_EQ(Callback_keys.back(), KEY_TAB);
    for (int c : {'`', '|', '~'}) EXPECT_FALSE(textfield_is_text_char(c)) << c;
}

TEST_F(TextField, CapacityFullFlagAndGameKeys)
{
    textfield_alloc(&f, 4);
    ASSERT_TRUE(textfield_begin_edit(&f, false));
    EXPECT_TRUE(key_is_disabled());
    type_text(&f, "abcdef");
    // The capacity of 4 includes the terminating zero, so three characters fit and the rest are
    // dropped.
    EXPECT_EQ(text_of(&f), "abc");
    // Makes room for one character, so that only the full flag can be the reason the x is refused.
    type_key(&f, K_BACKSPACE);
    textfield_set_full(&f, true);
    type_text(&f, "x");
    EXPECT_EQ(text_of(&f), "ab");
    // Typed keys are no game keys while the field is edited.
    key_event(KEY_SPACE, true, 0);
    EXPECT_FALSE(key_is_down(KEY_SPACE));
    textfield_end_edit(&f);
    EXPECT_FALSE(key_is_disabled());
    // The key was held all along and merely hidden, so it counts as down as soon as editing ends.
    EXPECT_TRUE(key_is_down(KEY_SPACE));
    key_event(KEY_SPACE, false, 0);
    // Just large enough for two characters and the terminating zero.
    char small[3];
    EXPECT_TRUE(textfield_get_text(&f, small, sizeof small));
    EXPECT_STREQ(small, "ab");
    EXPECT_FALSE(textfield_get_text(&f, nullptr, 3));
}

TEST_F(TextField, NoBufferRefusesEditing)
{
    // The field was constructed but given no buffer. The refusal must also leave the game keys
    // enabled, since no edit would follow to enable them again.
    EXPECT_FALSE(textfield_begin_edit(&f, true));
    EXPECT_FALSE(textfield_is_editing(&f));
    EXPECT_FALSE(key_is_disabled());
    char out[4];
    EXPECT_FALSE(textfield_get_text(&f, out, sizeof out));
    textfield_edit_key(&f);  // nothing to write into
}

std::vector<int32_t> Changes;
void record_change(ui_value_field*, int32_t value) { Changes.push_back(value); }

class ValueField : public TextField {
protected:
    ui_value_field number, other;
    int32_t value = 5;
    int16_t value16 = 0;
    void SetUp() override
    {
        TextField::SetUp();
        Changes.clear();
        // Edits the four-byte value within 1 to 32. The last argument is the size of the variable
        // in bytes, and it must match the pointer.
        valuefield_init(&number, 100, 100, 60, 12, 1, 32, &value, 4);
        number.on_change = record_change;
    }
    void TearDown() override
    {
        valuefield_cancel(&number);
        valuefield_cancel(&other);
        Valuefield_editing = nullptr;
        TextField::TearDown();
    }
    void type(const char* text)
    {
        // Stops before the null pointer is used if no field is being edited.
        ASSERT_NE(Valuefield_editing, nullptr);
        type_text(&Valuefield_editing->text, text);
    }
};

TEST_F(ValueField, NumberFieldsTypedCommittedAndRestored)
{
    // The width follows from the limits: 32 needs two characters, while -10 needs three with its
    // sign.
    EXPECT_EQ(number.max_chars, 2);
    ui_value_field signed_field;
    valuefield_init(&signed_field, 0, 0, 10, 10, -10, 10, &value, 4);
    EXPECT_EQ(signed_field.max_chars, 3);

    struct number_case {
        const char* typed;
        int finish;   // key that ends the edit
        int32_t stored;
    };
    // The cases share one value and run in order. 99 is clamped to 32; the empty text and Escape
    // then keep that 32, so moving a case changes what its neighbours expect.
    const number_case cases[] = {
        {"99", KEY_ENTER, 32},
        {"", KEY_ENTER, 32},
        {"7", KEY_ESCAPE, 32},
        {"0", KEY_ENTER, 1},
        {"123", KEY_ENTER, 12},   // only two characters fit
        {"x", KEY_ENTER, 1},      // no digits reads 0, clamped to the minimum
    };
    for (const number_case& c : cases) {
        // The click opens the field with an empty text, so what is typed replaces the old number
        // instead of extending it.
        EXPECT_TRUE(number.press(0, 0));
        ASSERT_EQ(Valuefield_editing, &number) << c.typed;
        type(c.typed);
        type_key(&number.text, c.finish);
        EXPECT_EQ(Valuefield_editing, nullptr) << c.typed;
        EXPECT_EQ(number.editing, 0) << c.typed;
        EXPECT_EQ(value, c.stored) << c.typed;
        ASSERT_FALSE(Changes.empty());
        EXPECT_EQ(Changes.back(), c.stored) << c.typed;
        EXPECT_FALSE(key_is_disabled());
    }
}

TEST_F(ValueField, ChoiceFieldsMatchPrefixesAndCycleOnClicks)
{
    static const char* off = "Off";
    static const char* on = "On";
    static const char* const* choices[] = {&off, &on};
    int8_t choice = 1;
    valuefield_init(&other, 0, 0, 40, 12, 0, 1, &choice, 1);
    valuefield_set_choices(&other, choices, 2);
    // Room for the longest choice, Off.
    EXPECT_EQ(other.max_chars, 3);
    // A prefix is enough and case does not matter. The letter o fits both choices and the first
    // one wins; a text that fits none also gives 0.
    EXPECT_EQ(valuefield_parse_text(&other, "o"), 0);
    EXPECT_EQ(valuefield_parse_text(&other, "ON"), 1);
    EXPECT_EQ(valuefield_parse_text(&other, "x"), 0);
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        // Each click goes to the next choice and wraps after the last, so a start at 1 gives 0, 1,
        // 0. No text edit is opened.
        other.press(0, 0);
        seen.push_back(choice);
        EXPECT_EQ(Valuefield_editing, nullptr);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 0}));
}

TEST_F(ValueField, SecondFieldCommitsTheFirstAndWidthsAreKept)
{
    number.press(0, 0);
    type("9");
    valuefield_init(&other, 0, 0, 40, 12, -100, 100, &value16, 2);
    // Only one field can be edited at a time, so this click first commits the 9 typed into the
    // other field.
    other.press(0, 0);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(number.editing, 0);
    EXPECT_EQ(Valuefield_editing, &other);
    type("-42");
    type_key(&other.text, KEY_ENTER);
    EXPECT_EQ(value16, -42);

    int32_t word = 77;
    ui_value_field odd;
    // A size of 3 bytes is not supported: reading gives 0 and writing leaves the variable
    // untouched.
    valuefield_init(&odd, 0, 0, 1, 1, 0, 9, &word, 3);
    EXPECT_EQ(valuefield_get(&odd), 0);
    valuefield_set(&odd, 5);
    EXPECT_EQ(word, 77);
}

TEST_F(ValueField, LeavingTheSettingsScreenCommitsTheEdit)
{
    number.press(0, 0);
    type("17");
    // Leaving the state commits the open edit without Enter. It must also enable the game keys
    // again, or they would stay blocked on the next screen.
    gamestate_leave(GS_MULTI_SETTINGS, GS_MAIN_MENU, false);
    EXPECT_EQ(Valuefield_editing, nullptr);
    EXPECT_EQ(number.editing, 0);
    EXPECT_EQ(value, 17);
    EXPECT_FALSE(key_is_disabled());
}

} // namespace
