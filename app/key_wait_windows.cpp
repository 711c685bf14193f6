// The final key read on Windows: one key from the console itself, with the
// codes _getch gives (only the first code of a two-code key is returned):
//   F1-F10                                  0
//   F11, F12, cursor and editing keys       224
//   Alt with a key that types a character   0
//   Backspace 8, Esc 27, Enter 13, Ctrl-C 3, any other key its character's code
// The POSIX read folds the terminal's bytes into the same codes.
#include "platform.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace tervalin::platform {
namespace {

constexpr int kNoConsole = -1;
constexpr int kFunctionKey = 0;
constexpr int kCursorKey = 224;
constexpr int kAltKey = 0;
constexpr char kCtrlC = 3;
// An input event that is no key of its own: a release, Shift, Ctrl or Alt
// alone, a lock key, focus and window events.
constexpr int kNotAKey = -2;

// What the console control handler needs; a handler runs on a thread of its
// own and can reach nothing else.
HANDLE g_console = INVALID_HANDLE_VALUE;
DWORD g_saved_mode = 0;

// With processed input off the console reports Ctrl-C as a key. Wine run
// from a Unix terminal that turns Ctrl-C into a signal reports it as a break
// instead: it is put back into the input as the key it was, which ends the
// wait with 3 as it does on a console. Ctrl-Break or closing the window ends
// the program during the wait, with the console input back in its mode first
// for the shell that started us.
BOOL WINAPI ctrl_c_as_key_else_restore(DWORD event) noexcept {
    if (event == CTRL_C_EVENT) {
        INPUT_RECORD key{};
        key.EventType = KEY_EVENT;
        key.Event.KeyEvent.bKeyDown = TRUE;
        key.Event.KeyEvent.wRepeatCount = 1;
        key.Event.KeyEvent.wVirtualKeyCode = 'C';
        key.Event.KeyEvent.uChar.AsciiChar = kCtrlC;
        key.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
        DWORD written = 0;
        if (WriteConsoleInputA(g_console, &key, 1, &written) != 0 && written == 1) {
            return TRUE;
        }
    }
    SetConsoleMode(g_console, g_saved_mode);
    return FALSE;  // and let the default handler end the process
}

[[nodiscard]] int first_code_of_key_without_character(WORD virtual_key) noexcept {
    if (virtual_key >= VK_F1 && virtual_key <= VK_F10) {
        return kFunctionKey;
    }
    switch (virtual_key) {
        case VK_F11:
        case VK_F12:
        case VK_UP:
        case VK_DOWN:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_HOME:
        case VK_END:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_INSERT:
        case VK_DELETE:
            return kCursorKey;
        default:
            return kNotAKey;
    }
}

// Keys that type a control character, for a console that reports them
// without it (Wine reports Esc with none).
[[nodiscard]] int character_of_key(WORD virtual_key) noexcept {
    switch (virtual_key) {
        case VK_ESCAPE:
            return 27;
        case VK_BACK:
            return 8;
        case VK_TAB:
            return 9;
        case VK_RETURN:
            return 13;
        default:
            return 0;
    }
}

// Right Alt with left Ctrl is AltGr, which types characters on most European
// layouts (@ on a German one): those stay characters.
[[nodiscard]] bool is_alt_combination(DWORD state) noexcept {
    const bool alt_gr = (state & RIGHT_ALT_PRESSED) != 0 && (state & LEFT_CTRL_PRESSED) != 0;
    return (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0 && !alt_gr;
}

// Function, cursor and editing keys give their first code whatever is held
// with them, as the POSIX read does.
[[nodiscard]] int key_of(const INPUT_RECORD& event) noexcept {
    if (event.EventType != KEY_EVENT || event.Event.KeyEvent.bKeyDown == 0) {
        return kNotAKey;
    }
    const KEY_EVENT_RECORD& key = event.Event.KeyEvent;
    const int two_code_key = first_code_of_key_without_character(key.wVirtualKeyCode);
    if (two_code_key != kNotAKey) {
        return two_code_key;
    }
    int character = static_cast<unsigned char>(key.uChar.AsciiChar);
    if (character == 0) {
        character = character_of_key(key.wVirtualKeyCode);
    }
    if (character == 0) {
        return kNotAKey;
    }
    return is_alt_combination(key.dwControlKeyState) ? kAltKey : character;
}

[[nodiscard]] int read_key(HANDLE console) noexcept {
    for (;;) {
        INPUT_RECORD event{};
        DWORD count = 0;
        if (ReadConsoleInputA(console, &event, 1, &count) == 0 || count == 0) {
            return kNoConsole;
        }
        const int key = key_of(event);
        if (key != kNotAKey) {
            return key;
        }
    }
}

// Mode 0 (processed input off among the rest) takes Ctrl-C as the key 3
// rather than as a break. The buffer is emptied on both sides, as the POSIX
// read does: keys typed while the program was still working must not answer
// a prompt the user has not yet seen, and the rest of a paste must not land
// in the shell afterwards.
[[nodiscard]] int read_key_in_raw_mode(HANDLE console, DWORD saved_mode) noexcept {
    g_console = console;
    g_saved_mode = saved_mode;
    SetConsoleCtrlHandler(ctrl_c_as_key_else_restore, TRUE);
    const bool raw = SetConsoleMode(console, 0) != 0;
    FlushConsoleInputBuffer(console);
    const int key = read_key(console);
    // The handler goes first: a Ctrl-C it put back after this flush would
    // reach the shell.
    SetConsoleCtrlHandler(ctrl_c_as_key_else_restore, FALSE);
    FlushConsoleInputBuffer(console);
    if (raw) {
        SetConsoleMode(console, saved_mode);
    }
    return key;
}

}  // namespace

int wait_for_key() noexcept {
    // The console itself, not standard input: the key must come from the
    // person at the console even when the names were piped in. A program
    // with no console (started with all its streams redirected, by a
    // service, under Wine from no terminal) cannot open it and ends at once.
    const HANDLE console =
        CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) {
        return kNoConsole;
    }
    DWORD saved_mode = 0;
    const int key = GetConsoleMode(console, &saved_mode) != 0
                        ? read_key_in_raw_mode(console, saved_mode)
                        : kNoConsole;
    CloseHandle(console);
    return key;
}

}  // namespace tervalin::platform
