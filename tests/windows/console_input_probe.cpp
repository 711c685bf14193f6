// What the console delivers for one key, independently of the program's key
// read: key_wait_tmux.py runs this under Wine when the program did not end
// with the expected status, to tell a key Wine never delivered from a key the
// program read wrongly.
//
// Usage: console_input_probe REPORT. Puts the console input in the mode the
// key read uses (0: processed input off), writes "ready" to REPORT, then
// appends one line for the first key pressed and exits 0:
//   key vk=0x58 char=120 state=0x2     a key-down event other than Shift,
//                                      Ctrl or Alt alone
//   break 0                            a console control event (0 Ctrl-C,
//                                      1 Ctrl-Break)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

namespace {

std::FILE* g_report = nullptr;

void report_line(const char* text) noexcept {
    std::fputs(text, g_report);
    std::fflush(g_report);
}

BOOL WINAPI report_break(DWORD event) noexcept {
    char line[32];
    std::snprintf(line, sizeof line, "break %lu\n", static_cast<unsigned long>(event));
    report_line(line);
    std::fclose(g_report);
    ExitProcess(0);
}

bool is_modifier_alone(WORD virtual_key) noexcept {
    return virtual_key == VK_SHIFT || virtual_key == VK_CONTROL || virtual_key == VK_MENU;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    const HANDLE console =
        CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    g_report = std::fopen(argv[1], "w");
    if (console == INVALID_HANDLE_VALUE || g_report == nullptr || SetConsoleMode(console, 0) == 0) {
        return 3;
    }
    SetConsoleCtrlHandler(report_break, TRUE);
    report_line("ready\n");
    for (;;) {
        INPUT_RECORD event{};
        DWORD count = 0;
        if (ReadConsoleInputA(console, &event, 1, &count) == 0 || count == 0) {
            return 4;
        }
        const KEY_EVENT_RECORD& key = event.Event.KeyEvent;
        if (event.EventType == KEY_EVENT && key.bKeyDown != 0 &&
            !is_modifier_alone(key.wVirtualKeyCode)) {
            char line[80];
            std::snprintf(line, sizeof line, "key vk=0x%x char=%u state=0x%lx\n",
                          static_cast<unsigned>(key.wVirtualKeyCode),
                          static_cast<unsigned>(static_cast<unsigned char>(key.uChar.AsciiChar)),
                          static_cast<unsigned long>(key.dwControlKeyState));
            report_line(line);
            std::fclose(g_report);
            return 0;
        }
    }
}
