// Telnet on the caller's line, with libtelnet doing the protocol.
#include <cstddef>  // libtelnet.h uses size_t without including it

#include <libtelnet.h>

#include <algorithm>
#include <string>

#include "line/line_codec.h"

namespace {

// None of the door's options has a subnegotiation, so the codec drops every
// one the caller sends before libtelnet sees it. libtelnet acts on some
// subnegotiations whatever was negotiated (IAC SB COMPRESS2 IAC SE starts
// inflating what follows), and past its 16 KB buffer it gives up on the
// subnegotiation and hands the rest of it on as data.
const telnet_telopt_t door_options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

constexpr unsigned char IAC = 255;
constexpr unsigned char SB = 250;
constexpr unsigned char SE = 240;
constexpr unsigned char WILL = 251;
constexpr unsigned char DONT = 254;  // WILL, WONT, DO, DONT are 251..254

// Where the caller's stream stands, as libtelnet's own parser sees it, so
// the two stay in step on everything but subnegotiations.
enum class Stream {
    DATA,         // data bytes
    IAC,          // after an IAC: held back until the next byte tells what it starts
    NEGOTIATION,  // after IAC WILL, WONT, DO or DONT: the option byte comes
    SB_OPTION,    // after IAC SB: the option byte comes
    SB_DATA,      // inside a subnegotiation
    SB_IAC,       // an IAC inside a subnegotiation
};

struct TelnetCodec : LineCodec {
    telnet_t* telnet = nullptr;
    Stream stream = Stream::DATA;
    std::string* data = nullptr;   // where received data goes during a decode
    std::string* wire = nullptr;   // where bytes for the wire go
    bool after_cr = false;         // the last data byte was CR: a LF or NUL after it is dropped

    TelnetCodec() { telnet = telnet_init(door_options, on_event, 0, this); }
    ~TelnetCodec() override {
        if (telnet) telnet_free(telnet);
    }
    TelnetCodec(const TelnetCodec&) = delete;
    TelnetCodec& operator=(const TelnetCodec&) = delete;

    static void on_event(telnet_t*, telnet_event_t* event, void* self_pointer) {
        TelnetCodec& self = *static_cast<TelnetCodec*>(self_pointer);
        switch (event->type) {
            case TELNET_EV_DATA:
                if (self.data) self.take(event->data.buffer, event->data.size);
                break;
            case TELNET_EV_SEND:
                if (self.wire) self.wire->append(event->data.buffer, event->data.size);
                break;
            default:
                break;  // negotiation is answered by libtelnet from the table; errors drop the bad bytes
        }
    }

    void take(const char* bytes, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            const char ch = bytes[i];
            if (after_cr && (ch == '\n' || ch == '\0')) {
                after_cr = false;
                continue;
            }
            after_cr = ch == '\r';
            data->push_back(ch);
        }
    }

    void encode(std::string_view bytes, std::string& out) override {
        wire = &out;
        telnet_send(telnet, bytes.data(), bytes.size());
        wire = nullptr;
    }

    // The caller's bytes without their subnegotiations, for libtelnet. One
    // pass, nothing kept of a subnegotiation but where the stream stands.
    std::string without_subnegotiations(std::string_view in) {
        std::string out;
        out.reserve(in.size() + 1);
        for (size_t at = 0; at < in.size(); ++at) {
            const char ch = in[at];
            const unsigned char byte = static_cast<unsigned char>(ch);
            switch (stream) {
                case Stream::DATA: {
                    const size_t iac = std::min(in.find(static_cast<char>(IAC), at), in.size());
                    out.append(in.substr(at, iac - at));  // the data up to the next command at once
                    at = iac;
                    if (iac < in.size()) stream = Stream::IAC;
                    break;
                }
                case Stream::IAC:
                    after_iac(byte, out);
                    break;
                case Stream::NEGOTIATION:
                    out.push_back(ch);
                    stream = Stream::DATA;
                    break;
                case Stream::SB_OPTION:
                    stream = Stream::SB_DATA;
                    break;
                case Stream::SB_DATA:
                    if (byte == IAC) stream = Stream::SB_IAC;
                    break;
                case Stream::SB_IAC:
                    if (byte == SE)
                        stream = Stream::DATA;
                    else if (byte == IAC)
                        stream = Stream::SB_DATA;  // a doubled 0xFF inside it
                    else
                        after_iac(byte, out);  // a command breaks it off, as libtelnet takes it
                    break;
            }
        }
        return out;
    }

    void after_iac(unsigned char byte, std::string& out) {
        if (byte == SB) {
            stream = Stream::SB_OPTION;
            return;
        }
        out.push_back(static_cast<char>(IAC));
        out.push_back(static_cast<char>(byte));
        stream = byte >= WILL && byte <= DONT ? Stream::NEGOTIATION : Stream::DATA;
    }

    void decode(std::string_view in, std::string& out, std::string& reply) override {
        data = &out;
        wire = &reply;
        const std::string bytes = without_subnegotiations(in);
        if (!bytes.empty()) telnet_recv(telnet, bytes.data(), bytes.size());
        data = nullptr;
        wire = nullptr;
    }

    void greet(std::string& out) override {
        wire = &out;
        telnet_negotiate(telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
        telnet_negotiate(telnet, TELNET_WILL, TELNET_TELOPT_SGA);
        telnet_negotiate(telnet, TELNET_DO, TELNET_TELOPT_SGA);
        wire = nullptr;
    }
};

}  // namespace

std::unique_ptr<LineCodec> make_telnet_codec() { return std::make_unique<TelnetCodec>(); }
