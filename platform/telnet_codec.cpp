// Telnet on the caller's line, with libtelnet doing the protocol.
#include <cstddef>  // libtelnet.h uses size_t without including it

#include <libtelnet.h>

#include "platform/line_codec.h"

namespace {

const telnet_telopt_t door_options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

struct TelnetCodec : LineCodec {
    telnet_t* telnet = nullptr;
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

    void decode(std::string_view in, std::string& out, std::string& reply) override {
        data = &out;
        wire = &reply;
        telnet_recv(telnet, in.data(), in.size());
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
