/*
 * Turns raw terminal bytes into 16-bit PC keys and hands them out one at a time. TtyKeyboard::peek
 * and read first serve the decoder's queue; when it is empty, peek calls read_waiting, which polls
 * without blocking, passes new bytes to KeyDecoder::feed and then lets settle decide about an ESC
 * left over. Bytes that do not yet make a whole key stay in pending between calls. After a hang-up
 * in a local call, peek makes up the keys that end it.
 */
#include "sysop/tty_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/cp437.h"
#include "platform/terminal_mode.h"
#include "platform/termination.h"

namespace {

constexpr int ESC_SETTLE_MS = 50;
constexpr uint16_t KEY_ENTER = 13;

// The monotonic clock does not jump when the system time is set, so the ESC wait is neither cut
// short nor stretched.
int64_t monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The scan code goes in the high byte with 0 below it: SCAN_UP, 0x48, becomes 0x4800, which cannot
// be mistaken for a character.
uint16_t extended(uint8_t scan) { return static_cast<uint16_t>(scan << 8); }

// Keys after ESC [ ... or ESC O: the final byte and, for "~" sequences, the number.
uint16_t sequence_key(char final, int number) {
    // A result of 0 means no known key, and feed then drops the whole sequence. The number counts
    // for "~" alone: ESC [ 1 5 ~ gives 0x3F00, while ESC [ 1 ; 5 C is still plain cursor right.
    switch (final) {
        case 'A': return extended(SCAN_UP);
        case 'B': return extended(SCAN_DOWN);
        case 'C': return extended(SCAN_RIGHT);
        case 'D': return extended(SCAN_LEFT);
        case 'H': return extended(SCAN_HOME);
        case 'F': return extended(SCAN_END);
        case 'P': return extended(0x3B);  // F1 .. F4
        case 'Q': return extended(0x3C);
        case 'R': return extended(0x3D);
        case 'S': return extended(0x3E);
        case '~':
            switch (number) {
                case 1: case 7: return extended(SCAN_HOME);
                case 4: case 8: return extended(SCAN_END);
                case 2: return extended(SCAN_INSERT);
                case 3: return extended(SCAN_DELETE);
                case 5: return extended(SCAN_PAGE_UP);
                case 6: return extended(SCAN_PAGE_DOWN);
                case 15: return extended(0x3F);  // F5 .. F10
                case 17: return extended(0x40);
                case 18: return extended(0x41);
                case 19: return extended(0x42);
                case 20: return extended(0x43);
                case 21: return extended(0x44);
                default: return 0;
            }
        default:
            return 0;
    }
}

int utf8_length(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 0;  // not a lead byte
}

}  // namespace

uint8_t alt_letter_scan(uint8_t letter) {
    // Scan codes of the letters A..Z on the PC keyboard.
    static constexpr uint8_t scan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                         0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                         0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    // Both cases share one table entry: 'k' becomes 'K', index 10, which gives 0x25, the same as
    // SCAN_ALT_K.
    if (letter >= 'a' && letter <= 'z') letter = static_cast<uint8_t>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return 0;
    return scan[letter - 'A'];
}

// Takes whole keys off the front of pending until it is empty or its start is incomplete. Bytes
// may come split at any point, so a sequence begun in one call is finished by a later one.
void KeyDecoder::feed(const char* bytes, size_t count, int64_t now_ms) {
    pending.append(bytes, count);
    while (!pending.empty()) {
        const unsigned char first = static_cast<unsigned char>(pending[0]);
        if (first == 27) {
            if (pending.size() == 1) {
                esc_at_ms = now_ms;
                return;  // wait: a lone ESC, or the start of a sequence
            }
            const char second = pending[1];
            // This test comes before the Alt-letter one, so ESC with a capital O starts a
            // sequence, while ESC with a small o is Alt-O.
            if (second == '[' || second == 'O') {
                size_t end = std::string::npos;
                if (second == 'O') {
                    if (pending.size() >= 3) end = 2;
                } else {
                    // The search starts after the "[", which itself lies in the range of final
                    // bytes and would otherwise end the sequence at once.
                    for (size_t i = 2; i < pending.size() && end == std::string::npos; ++i)
                        if (pending[i] >= 0x40 && pending[i] <= 0x7E) end = i;
                }
                if (end == std::string::npos) {
                    // The wait starts anew whenever more bytes come but the sequence is still
                    // open, so settle measures from the latest of them.
                    esc_at_ms = now_ms;
                    return;  // sequence not complete yet
                }
                int number = 0;
                for (size_t i = 2; i < end; ++i) {
                    if (pending[i] >= '0' && pending[i] <= '9')
                        number = number * 10 + (pending[i] - '0');
                    else
                        break;  // modifiers (";5") are not told apart
                }
                uint16_t key = sequence_key(pending[end], number);
                if (key) keys.push_back(key);
                pending.erase(0, end + 1);
            } else if (uint8_t scan = alt_letter_scan(static_cast<uint8_t>(second))) {
                keys.push_back(extended(scan));
                pending.erase(0, 2);
            } else {
                // Only the ESC is taken off. With ESC ESC the first becomes a key and the second
                // goes round the loop again, where it may start a sequence.
                keys.push_back(27);  // ESC, then the next byte on its own
                pending.erase(0, 1);
            }
        } else if (first < 0x80) {
            keys.push_back(first == 0x7F ? 8 : first);
            pending.erase(0, 1);
        } else {
            int length = utf8_length(first);
            // A continuation byte without its lead, 0x80 to 0xBF, is dropped so that decoding can
            // go on with the next byte.
            if (length == 0) {
                pending.erase(0, 1);
                continue;
            }
            // The rest of the character is still to come; settle leaves these bytes alone, as they
            // do not start with ESC.
            if (pending.size() < static_cast<size_t>(length)) return;
            // The mask keeps the lead byte's payload bits, and each further byte adds six: E2 94
            // 80 gives 2, then 0x94, then 0x2500.
            char32_t ch = first & (0xFF >> (length + 1));
            for (int i = 1; i < length; ++i)
                ch = (ch << 6) | (static_cast<unsigned char>(pending[static_cast<size_t>(i)]) & 0x3F);
            int byte = cp437_from_unicode(ch);
            if (byte >= 0) keys.push_back(static_cast<uint16_t>(byte));
            pending.erase(0, static_cast<size_t>(length));
        }
    }
}

// Needs to be called even when no bytes come, since a lone ESC is known only by the silence after
// it. The 60 ms that wake_within_ms asks for lie just past this limit of 50.
void KeyDecoder::settle(int64_t now_ms) {
    if (pending.empty() || static_cast<unsigned char>(pending[0]) != 27) return;
    if (now_ms - esc_at_ms < ESC_SETTLE_MS) return;
    if (pending.size() == 1) keys.push_back(27);
    pending.clear();  // an unfinished sequence that never completed
}

void TtyKeyboard::open(int tty_fd, bool local_call) {
    fd = tty_fd;
    hangup_ends_call = local_call;
    if (fd >= 0) terminal_make_raw(fd);
}

void TtyKeyboard::read_waiting() {
    // A request to stop counts as a hang-up, and is looked at before the descriptor, so it works
    // without a terminal too.
    if (!hung_up && platform_termination_requested()) hung_up = true;
    if (hung_up || fd < 0) return;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) {
        // Input is looked at before the hang-up flags, so bytes still waiting when the terminal
        // goes away are read first.
        if (p.revents & POLLIN) {
            char buffer[64];
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                decoder.feed(buffer, static_cast<size_t>(n), monotonic_ms());
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                hung_up = true;
        } else if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            hung_up = true;
        }
    }
    decoder.settle(monotonic_ms());
}

// Leaves the key in place, so repeated calls give the same one. Keys typed before a hang-up come
// out ahead of the made-up Alt-K.
int TtyKeyboard::peek() {
    if (decoder.keys.empty()) read_waiting();
    if (!decoder.keys.empty()) return decoder.keys.front();
    if (hung_up && hangup_ends_call) return exit_key_sent ? KEY_ENTER : extended(SCAN_ALT_K);
    return -1;
}

int TtyKeyboard::read() {
    int key = peek();
    if (!decoder.keys.empty()) {
        decoder.keys.pop_front();
    } else if (key >= 0) {
        // The queue is empty, so the key was the made-up one. Only taking it sets the flag: after
        // a hang-up read gives 0x2500 once, then 13 each time.
        exit_key_sent = true;
    }
    return key;
}
