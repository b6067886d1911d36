// What the terminal answers itself, and what it does where libvterm 0.1.4
// does not as xterm does. Feed looks at the control sequences on their way
// to libvterm: it holds back the ones to look at until they are complete
// (a sequence may be cut anywhere between two reads), answers or carries
// out some itself, and passes everything else on as it came.
#include <vterm.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "loader/dos_screen.h"

namespace loader {

namespace {

constexpr char kEsc = 0x1B;
constexpr char kBel = 0x07;
constexpr char kCan = 0x18;
constexpr char kSub = 0x1A;
// Longer sequences are not ours to answer: they are passed on as they come.
constexpr std::size_t kLongestHeld = 256;
// libvterm takes a string (a DCS query, a title) only when it gets all of
// it in one write: strings up to this long are held until they end.
constexpr std::size_t kLongestString = 4096;

// Device Attributes. Primary: a VT220-class terminal (62) with ANSI colour
// (22), and no claim to what this screen cannot do (132 columns, printer,
// sixels, locator, rectangular editing): what xterm set up as a VT220 says
// of the features it has here. Secondary: VT220 (1) of xterm patch 279, so
// that programs keyed to TERM=xterm-256color use what libvterm has (SGR
// mouse reports, the cursor queries), and firmware 0.
constexpr const char* kPrimaryAttributes = "\x1b[?62;22c";
constexpr const char* kSecondaryAttributes = "\x1b[>1;279;0c";
// The default colours of mode 03h's standard palette: light grey (AAh in
// each gun) on black, as OSC 10 and 11 tell them.
constexpr const char* kDefaultForeground = "rgb:aaaa/aaaa/aaaa";
constexpr const char* kDefaultBackground = "rgb:0000/0000/0000";

bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20;
}
bool IsFinal(char c) {
    return c >= 0x40 && c <= 0x7E;
}

struct Csi {
    char leader = 0;            // '?', '>', '<', '=' or none
    std::vector<long> params;   // -1 where missing
    std::string intermediates;  // 20h-2Fh before the final byte
    std::string controls;       // C0 controls inside, done in their place
    char final = 0;
};

Csi ParseCsi(const std::string& seq) {
    Csi csi;
    csi.final = seq.back();
    std::string body;
    for (std::size_t i = 2; i + 1 < seq.size(); ++i) {
        (IsControl(seq[i]) ? csi.controls : body) += seq[i];
    }
    std::size_t at = 0;
    if (!body.empty() && body[0] >= '<' && body[0] <= '?') csi.leader = body[at++];
    std::size_t end = body.size();
    while (end > at && body[end - 1] >= 0x20 && body[end - 1] <= 0x2F) --end;
    csi.intermediates = body.substr(end);
    if (end > at) {
        long value = -1;
        for (std::size_t i = at; i < end; ++i) {
            const char c = body[i];
            if (c >= '0' && c <= '9') {
                value = (value < 0 ? 0 : value) * 10 + (c - '0');
                if (value > 65535) value = 65535;
            } else if (c == ';') {
                csi.params.push_back(value);
                value = -1;
            }
        }
        csi.params.push_back(value);
    }
    return csi;
}

long Param(const Csi& csi, std::size_t i) {
    return i < csi.params.size() ? csi.params[i] : -1;
}

}  // namespace

void DosScreen::Feed(std::string_view bytes) {
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t from = 0;  // start of the bytes passed on as they are
    std::size_t i = 0;
    const auto hold_from = [&](std::size_t at) { from = at; };
    while (i < n) {
        const char b = p[i];
        switch (scan_) {
            case Scan::kGround: {
                // Text goes on in one piece up to the next escape or shift,
                // or, in the DEC special graphics set, up to a '_': that
                // code is a blank there (libvterm shows the underscore).
                const bool graphics = (charsets_.shifted ? charsets_.g1 : charsets_.g0) == "0";
                while (i < n &&
                       !(IsControl(p[i]) && (p[i] == kEsc || p[i] == 0x0E || p[i] == 0x0F)) &&
                       !(graphics && p[i] == '_'))
                    ++i;
                if (i == n) break;
                if (p[i] == '_') {
                    PassText(std::string_view(p + from, i - from));
                    Pass(" ");
                    hold_from(++i);
                    break;
                }
                if (p[i] == 0x0E || p[i] == 0x0F) {
                    // The text before the shift is in the set before it.
                    PassText(std::string_view(p + from, i - from));
                    Pass(std::string_view(p + i, 1));
                    charsets_.shifted = p[i] == 0x0E;
                    gl_high_ = false;
                    hold_from(++i);
                    break;
                }
                PassText(std::string_view(p + from, i - from));
                held_.assign(1, kEsc);
                scan_ = Scan::kEsc;
                hold_from(++i);
                break;
            }
            case Scan::kEsc:
            case Scan::kEscIntermediate:
                ++i;
                if (b == kEsc) {
                    Pass(held_);
                    held_.assign(1, kEsc);
                    scan_ = Scan::kEsc;
                } else if (b == kCan || b == kSub) {
                    held_ += b;
                    Pass(held_);
                    scan_ = Scan::kGround;
                } else if (IsControl(b)) {
                    held_ += b;  // done inside the sequence, as libvterm does
                } else if (scan_ == Scan::kEsc && b == '[') {
                    held_ += b;
                    scan_ = Scan::kCsi;
                } else if (scan_ == Scan::kEsc && b == ']') {
                    held_ += b;
                    scan_ = Scan::kOsc;
                } else if (scan_ == Scan::kEsc && (b == 'P' || b == 'X' || b == '^' || b == '_')) {
                    held_ += b;
                    scan_ = Scan::kString;
                } else if (b >= 0x20 && b <= 0x2F && held_.size() < kLongestHeld) {
                    held_ += b;
                    scan_ = Scan::kEscIntermediate;
                } else {
                    held_ += b;
                    scan_ = Scan::kGround;
                    EscFinal(held_);
                }
                hold_from(i);
                break;
            case Scan::kCsi:
                ++i;
                if (b == kEsc) {
                    Pass(held_);
                    held_.assign(1, kEsc);
                    scan_ = Scan::kEsc;
                } else if (b == kCan || b == kSub) {
                    held_ += b;
                    Pass(held_);
                    scan_ = Scan::kGround;
                } else if (IsFinal(b)) {
                    held_ += b;
                    scan_ = Scan::kGround;
                    Csi(held_);
                } else if (held_.size() >= kLongestHeld) {
                    held_ += b;
                    Pass(held_);
                    scan_ = Scan::kCsiPassed;
                } else {
                    held_ += b;
                }
                hold_from(i);
                break;
            case Scan::kCsiPassed:
                // Passed on as it comes, up to its final byte.
                ++i;
                if (IsFinal(b) || b == kCan || b == kSub) {
                    Pass(std::string_view(p + from, i - from));
                    hold_from(i);
                    scan_ = Scan::kGround;
                }
                break;
            case Scan::kOsc:
                if (b >= '0' && b <= '9' && held_.size() < 8) {
                    held_ += b;
                    hold_from(++i);
                } else if (b == ';' && (held_ == "\x1b]10" || held_ == "\x1b]11")) {
                    held_ += b;
                    scan_ = Scan::kOscHeld;
                    hold_from(++i);
                } else {
                    // Not a colour query: an OSC like any other string,
                    // from this byte on.
                    scan_ = Scan::kString;
                }
                break;
            case Scan::kOscHeld:
                ++i;
                if (!held_.empty() && held_.back() == kEsc) {
                    if (b == '\\') {
                        held_.pop_back();
                        scan_ = Scan::kGround;
                        Osc(held_, false);
                    } else {
                        held_ += b;
                        Pass(held_);
                        scan_ = Scan::kGround;
                    }
                } else if (b == kBel) {
                    scan_ = Scan::kGround;
                    Osc(held_, true);
                } else if (b == kCan || b == kSub || held_.size() >= kLongestHeld) {
                    held_ += b;
                    Pass(held_);
                    scan_ = b == kCan || b == kSub ? Scan::kGround : Scan::kStringPassed;
                } else {
                    held_ += b;
                }
                hold_from(i);
                break;
            case Scan::kString:
                ++i;
                held_ += b;
                if (b == kBel || b == kCan || b == kSub) {
                    Pass(held_);
                    scan_ = Scan::kGround;
                } else if (b == kEsc) {
                    // The terminator ESC \ or a new sequence: which, the next
                    // byte tells.
                    scan_ = Scan::kStringEsc;
                } else if (held_.size() >= kLongestString) {
                    Pass(held_);
                    scan_ = Scan::kStringPassed;
                }
                hold_from(i);
                break;
            case Scan::kStringPassed:
                ++i;
                if (b == kBel || b == kCan || b == kSub) {
                    Pass(std::string_view(p + from, i - from));
                    hold_from(i);
                    scan_ = Scan::kGround;
                } else if (b == kEsc) {
                    Pass(std::string_view(p + from, i - 1 - from));
                    held_.assign(1, kEsc);
                    scan_ = Scan::kStringEsc;
                    hold_from(i);
                }
                break;
            case Scan::kStringEsc:
                if (b == '\\') {
                    held_ += b;
                    Pass(held_);
                    scan_ = Scan::kGround;
                    hold_from(++i);
                } else {
                    // ESC ends the string and starts a sequence, of which
                    // this byte is the next.
                    held_.back() = kEsc;
                    held_ += '\\';
                    Pass(held_);
                    held_.assign(1, kEsc);
                    scan_ = Scan::kEsc;
                }
                break;
        }
    }
    if (scan_ == Scan::kGround) {
        PassText(std::string_view(p + from, n - from));
    } else if (scan_ == Scan::kStringPassed || scan_ == Scan::kCsiPassed) {
        Pass(std::string_view(p + from, n - from));
    }
}

void DosScreen::EscFinal(const std::string& seq) {
    Pass(seq);
    if (seq.size() == 2 && seq[1] == '7') {
        SaveCharsets();
    } else if (seq.size() == 2 && seq[1] == '8') {
        RestoreCharsets();
    } else if (seq.size() == 2 && seq[1] == 'c') {
        // A full reset: the character sets and the cursor as at the start.
        charsets_ = Charsets{};
        saved_charsets_[0] = saved_charsets_[1] = Charsets{};
        cursor_blink_ = false;
        origin_asked_ = false;
        gl_high_ = lr_margins_ = origin_maybe_ = false;
        saved_origin_maybe_[0] = saved_origin_maybe_[1] = false;
    } else if (seq == "\x1bn" || seq == "\x1bo") {
        gl_high_ = true;  // LS2, LS3
    } else if (seq.size() >= 3 && (seq[1] == '(' || seq[1] == ')')) {
        std::string& set = seq[1] == '(' ? charsets_.g0 : charsets_.g1;
        set = seq.substr(2);
        std::erase_if(set, IsControl);
    }
}

void DosScreen::SaveCharsets() {
    saved_charsets_[alt_screen_] = charsets_;
    saved_origin_maybe_[alt_screen_] = origin_maybe_;
}

void DosScreen::RestoreCharsets() {
    SetCharsets(saved_charsets_[alt_screen_]);
    // Whichever cursor is restored may hold origin mode (xterm's does,
    // libvterm 0.1.4's does not).
    origin_maybe_ = origin_maybe_ || saved_origin_maybe_[0] || saved_origin_maybe_[1];
}

void DosScreen::SetCharsets(const Charsets& sets) {
    charsets_ = sets;
    gl_high_ = false;
    std::string seq = "\x1b(" + sets.g0 + "\x1b)" + sets.g1 + (sets.shifted ? "\x0e" : "\x0f");
    Pass(seq);
}

void DosScreen::OriginAndTop(bool& origin, int& top) {
    // libvterm knows both and says so to DECRQM and DECRQSS; their answers
    // are not the program's.
    std::string program_output;
    program_output.swap(output_);
    Pass("\x1b[?6$p\x1bP$qr\x1b\\");
    std::string replies;
    replies.swap(output_);
    output_.swap(program_output);
    origin = replies.find("\x1b[?6;1$y") != std::string::npos;
    const std::size_t at = replies.find("$r");
    top = at == std::string::npos ? 0 : std::atoi(replies.c_str() + at + 2) - 1;
    if (top < 0) top = 0;
}

void DosScreen::Mode(int mode, bool set) {
    char seq[24];
    switch (mode) {
        case 3:
            // DECCOLM: the screen stays 80 columns, but is cleared with the
            // margins reset and the cursor home, as a switch of width does.
            Pass("\x1b[r\x1b[2J\x1b[H");
            return;
        case 47:
            // The alternate screen without saving the cursor.
            Pass(set ? "\x1b[?1047h" : "\x1b[?1047l");
            return;
        case 1048:
            Pass(set ? "\x1b[?1048h" : "\x1b[?1048l");
            set ? SaveCharsets() : RestoreCharsets();
            return;
        case 1049:
            // The cursor saved on the primary screen before the switch and
            // restored there after the switch back.
            if (set && !alt_screen_) SaveCharsets();
            Pass(set ? "\x1b[?1049h" : "\x1b[?1049l");
            if (!set) RestoreCharsets();
            return;
        default:
            std::snprintf(seq, sizeof seq, "\x1b[?%d%c", mode, set ? 'h' : 'l');
            Pass(seq);
            return;
    }
}

void DosScreen::Csi(const std::string& seq) {
    const loader::Csi csi = ParseCsi(seq);
    const auto answer = [&](const std::string& reply) {
        Pass(csi.controls);
        output_ += reply;
    };
    char reply[48];
    if (csi.intermediates.empty()) {
        switch (csi.final) {
            case 'c':
                // Device Attributes.
                if (Param(csi, 0) <= 0 && csi.params.size() <= 1) {
                    if (csi.leader == 0) return answer(kPrimaryAttributes);
                    if (csi.leader == '>') return answer(kSecondaryAttributes);
                }
                break;
            case 'x':
                // DECREQTPARM: no parity, 8 bits, 38400 baud both ways, as
                // xterm answers; 2 for a request of 0 (reports may come
                // unasked), 3 for a request of 1.
                if (csi.leader == 0 && csi.params.size() <= 1) {
                    const long kind = Param(csi, 0) < 0 ? 0 : Param(csi, 0);
                    if (kind > 1) return answer("");
                    std::snprintf(reply, sizeof reply, "\x1b[%ld;1;1;128;128;1;0x", kind + 2);
                    return answer(reply);
                }
                break;
            case 'n':
                // The cursor position report, relative to the scroll
                // region's top in origin mode.
                if ((csi.leader == 0 || csi.leader == '?') && csi.params.size() == 1 &&
                    Param(csi, 0) == 6) {
                    Pass(csi.controls);
                    bool origin = false;
                    int top = 0;
                    if (origin_asked_) OriginAndTop(origin, top);
                    VTermPos pos{};
                    vterm_state_get_cursorpos(state_, &pos);
                    const int row = pos.row + 1 - (origin ? top : 0);
                    std::snprintf(reply, sizeof reply, "\x1b[%s%d;%dR", csi.leader ? "?" : "", row,
                                  pos.col + 1);
                    output_ += reply;
                    return;
                }
                break;
            case 'h':
            case 'l':
                if (csi.leader == '?') {
                    for (long m : csi.params) {
                        origin_asked_ = origin_asked_ || m == 6;
                        if (m == 69) lr_margins_ = csi.final == 'h';
                        if (m == 6) origin_maybe_ = csi.final == 'h';
                    }
                    bool ours = false;
                    for (long m : csi.params)
                        ours = ours || m == 3 || m == 47 || m == 1048 || m == 1049;
                    if (!ours) break;
                    Pass(csi.controls);
                    for (long m : csi.params) {
                        if (m >= 0) Mode(static_cast<int>(m), csi.final == 'h');
                    }
                    return;
                }
                break;
            case 'J':
                // ED 3: the scrollback is erased, the screen stays.
                if (csi.leader == 0 && csi.params.size() == 1 && Param(csi, 0) == 3) {
                    Pass(csi.controls);
                    grid_.ClearHistory();
                    view_offset_ = 0;
                    changed_ = true;
                    return;
                }
                break;
            case 's':
            case 'u':
                // SCOSC and SCORC: the cursor saved and restored as DECSC
                // and DECRC do.
                if (csi.leader == 0 && csi.params.empty()) {
                    Pass(csi.controls);
                    EscFinal(csi.final == 's' ? "\x1b"
                                                "7"
                                              : "\x1b"
                                                "8");
                    return;
                }
                break;
            default:
                break;
        }
    } else if (csi.intermediates == "!" && csi.final == 'p' && csi.leader == 0) {
        // DECSTR, a soft reset: the character sets too.
        Pass(seq);
        SetCharsets(Charsets{});
        return;
    }
    Pass(seq);
}

void DosScreen::Osc(const std::string& seq, bool bel) {
    // "ESC ] 10 ; ? ; ?": each "?" asks for the next colour from 10 on.
    int colour = seq[3] == '0' ? 10 : 11;
    std::size_t at = 5;
    while (at <= seq.size()) {
        std::size_t end = seq.find(';', at);
        if (end == std::string::npos) end = seq.size();
        if (seq.compare(at, end - at, "?") == 0 && colour <= 11) {
            output_ += std::string("\x1b]") + std::to_string(colour) + ";" +
                       (colour == 10 ? kDefaultForeground : kDefaultBackground) +
                       (bel ? "\x07" : "\x1b\\");
        }
        ++colour;
        at = end + 1;
    }
}

}  // namespace loader
