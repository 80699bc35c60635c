// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// A native PipeWire node for the tests that writes its MIDI as it likes:
// once its midi_out and midi_in are linked it sends one cycle of controls,
// markers (note 0x48, velocity 1, 2, ...) around bad ones (offsets past the
// cycle's end or before the last, a Midi control whose value is not bytes,
// a note as a UMP word),
// and prints each event that comes back as "OFFSET BYTES..." with the
// cycle's length, then ends.
//   raw_pw_peer NAME
#include <pipewire/filter.h>
#include <pipewire/pipewire.h>
#include <spa/control/control.h>
#include <spa/param/buffers.h>
#include <spa/pod/builder.h>
#include <spa/pod/iter.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace {

pw_main_loop *loop;
void *in, *out;
std::atomic<int> linkedCycles{0};
std::atomic<bool> sent{false};
std::vector<std::string> heard; // the data thread's; printed once it has stopped
uint32_t cycleLength = 0;
int quietCycles = 0;

void writeBytes(spa_pod_builder &builder, uint32_t offset, std::vector<uint8_t> bytes) {
    spa_pod_builder_control(&builder, offset, SPA_CONTROL_Midi);
    spa_pod_builder_bytes(&builder, bytes.data(), uint32_t(bytes.size()));
}

void process(void *, spa_io_position *position) {
    uint32_t duration = uint32_t(position->clock.duration);
    pw_buffer *outBuffer = pw_filter_dequeue_buffer(out);
    pw_buffer *inBuffer = pw_filter_dequeue_buffer(in);
    if (outBuffer) {
        spa_data &d = outBuffer->buffer->datas[0];
        spa_pod_builder builder;
        spa_pod_builder_init(&builder, d.data, d.maxsize);
        spa_pod_frame frame;
        spa_pod_builder_push_sequence(&builder, &frame, 0);
        // Once linked both ways for a while (the box's links are in place).
        if (inBuffer && ++linkedCycles == 20 && !sent.exchange(true)) {
            cycleLength = duration;
            writeBytes(builder, 10, {0x90, 0x48, 1});
            writeBytes(builder, 0xFFFFFFF0u, {0x90, 0x30, 0x40}); // far past the cycle
            writeBytes(builder, 20, {0x90, 0x48, 2});
            writeBytes(builder, duration, {0x90, 0x30, 0x41}); // just past it
            writeBytes(builder, 30, {0x90, 0x48, 3});
            writeBytes(builder, 5, {0x90, 0x30, 0x42}); // before the last
            writeBytes(builder, 40, {0x90, 0x48, 4});
            spa_pod_builder_control(&builder, 45, SPA_CONTROL_Midi);
            spa_pod_builder_int(&builder, 0x403091); // not bytes
            writeBytes(builder, 50, {0x90, 0x48, 5});
            // A note on as PipeWire 1.x carries MIDI: a UMP word (type 2,
            // MIDI 1.0 channel voice).
            uint32_t ump = 0x20903043;
            spa_pod_builder_control(&builder, 60, 4 /* UMP */);
            spa_pod_builder_bytes(&builder, &ump, sizeof ump);
            writeBytes(builder, 70, {0x90, 0x48, 6});
        }
        spa_pod_builder_pop(&builder, &frame);
        d.chunk->offset = 0;
        d.chunk->size = builder.state.offset;
        d.chunk->stride = 1;
        pw_filter_queue_buffer(out, outBuffer);
    }
    if (inBuffer) {
        spa_data &d = inBuffer->buffer->datas[0];
        auto *sequence = static_cast<spa_pod_sequence *>(spa_pod_from_data(d.data, d.maxsize, d.chunk->offset, d.chunk->size));
        spa_pod_control *control;
        bool any = false;
        if (sequence && spa_pod_is_sequence(&sequence->pod))
            SPA_POD_SEQUENCE_FOREACH(sequence, control) {
                std::string line = std::to_string(control->offset);
                if (control->type == SPA_CONTROL_Midi && control->value.type == SPA_TYPE_Bytes) {
                    auto *bytes = static_cast<const uint8_t *>(SPA_POD_BODY(&control->value));
                    for (uint32_t i = 0; i < SPA_POD_BODY_SIZE(&control->value); ++i) {
                        char hex[4];
                        std::snprintf(hex, sizeof hex, " %02x", bytes[i]);
                        line += hex;
                    }
                } else {
                    line += " (not bytes)";
                }
                heard.push_back(line); // test code: an allocation here is fine
                any = true;
            }
        if (sent && !any && ++quietCycles == 50)
            pw_main_loop_quit(loop);
        pw_filter_queue_buffer(in, inBuffer);
    }
}

const spa_pod *buffers(uint8_t *storage, uint32_t size) {
    spa_pod_builder builder;
    spa_pod_builder_init(&builder, storage, size);
    spa_pod_frame object;
    spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers);
    spa_pod_builder_prop(&builder, SPA_PARAM_BUFFERS_size, 0);
    spa_pod_builder_int(&builder, 32768);
    return static_cast<const spa_pod *>(spa_pod_builder_pop(&builder, &object));
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
    pw_init(nullptr, nullptr);
    loop = pw_main_loop_new(nullptr);
    pw_filter_events events{};
    events.version = PW_VERSION_FILTER_EVENTS;
    events.process = process;
    pw_filter *filter = pw_filter_new_simple(pw_main_loop_get_loop(loop), argv[1],
                                             pw_properties_new(PW_KEY_MEDIA_TYPE, "Midi", PW_KEY_MEDIA_CATEGORY, "Filter",
                                                               PW_KEY_MEDIA_ROLE, "DSP", PW_KEY_NODE_NAME, argv[1], nullptr),
                                             &events, nullptr);
    uint8_t storage[256];
    const spa_pod *params[] = {buffers(storage, sizeof storage)};
    in = pw_filter_add_port(filter, PW_DIRECTION_INPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0,
                            pw_properties_new(PW_KEY_FORMAT_DSP, "8 bit raw midi", PW_KEY_PORT_NAME, "midi_in", nullptr), params, 1);
    out = pw_filter_add_port(filter, PW_DIRECTION_OUTPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0,
                             pw_properties_new(PW_KEY_FORMAT_DSP, "8 bit raw midi", PW_KEY_PORT_NAME, "midi_out", nullptr), nullptr, 0);
    if (pw_filter_connect(filter, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0) < 0)
        return 1;
    pw_main_loop_run(loop);
    pw_filter_destroy(filter);
    std::printf("cycle %u\n", cycleLength);
    for (const std::string &line : heard)
        std::printf("%s\n", line.c_str());
    pw_main_loop_destroy(loop);
    return 0;
}
