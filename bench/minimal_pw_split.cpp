// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The smallest same-cycle PipeWire filter that does Vantrel's job, for the
// benchmarks to measure Vantrel's PipeWire path against: every MIDI event
// from midi_in leaves on midi_out in the same cycle at the same offset,
// written with spa_pod_builder, and note messages below channel 1's split
// point move to the channel below.
// Usage: minimal_pw_split NAME SPLIT_POINT CHANNEL_BELOW (channel 1-16)
#include <pipewire/filter.h>
#include <pipewire/pipewire.h>
#include <signal.h>
#include <spa/control/control.h>
#include <spa/pod/builder.h>
#include <spa/pod/iter.h>

#include <cstdlib>
#include <cstring>

static pw_main_loop *loop;
// The port handles pw_filter_add_port returns. They are global because the process callback is
// registered without user data.
static void *in, *out;
// Indexed by the zero-based channel of a status byte; filled before the filter connects and only
// read afterwards.
static unsigned char splitPoint[16], channelBelow[16];

static void minimalProcess(void *, spa_io_position *) {
    // Either buffer can be null. Without input, the output still gets a valid, empty sequence;
    // without output, the input is only handed back.
    pw_buffer *inBuffer = pw_filter_dequeue_buffer(in);
    pw_buffer *outBuffer = pw_filter_dequeue_buffer(out);
    if (outBuffer) {
        spa_data &o = outBuffer->buffer->datas[0];
        spa_pod_builder builder;
        spa_pod_builder_init(&builder, o.data, o.maxsize);
        spa_pod_frame frame;
        spa_pod_builder_push_sequence(&builder, &frame, 0);
        if (inBuffer) {
            spa_data &i = inBuffer->buffer->datas[0];
            // The offset and size come from the chunk the sender filled in; spa_pod_from_data
            // checks them against maxsize and gives null if no whole pod fits.
            auto *sequence = static_cast<spa_pod_sequence *>(spa_pod_from_data(i.data, i.maxsize, i.chunk->offset, i.chunk->size));
            spa_pod_control *control;
            if (sequence && spa_pod_is_sequence(&sequence->pod))
                SPA_POD_SEQUENCE_FOREACH(sequence, control) {
                    uint32_t size = SPA_POD_BODY_SIZE(&control->value);
                    auto *bytes = static_cast<const uint8_t *>(SPA_POD_BODY(&control->value));
                    // Three bytes is all that copy holds, so longer events are dropped, as are
                    // empty ones and those that start a system exclusive message.
                    if (control->type != SPA_CONTROL_Midi || size == 0 || size > 3 || bytes[0] == 0xF0)
                        continue;
                    uint8_t copy[3];
                    for (uint32_t b = 0; b < size; ++b)
                        copy[b] = bytes[b];
                    // Status 0x93 gives type 0x90 and channel 3, the zero-based index into both
                    // tables.
                    unsigned type = copy[0] & 0xF0, channel = copy[0] & 0x0F;
                    // With arguments 60 and 2, 90 3B 64 (note 59) leaves as 91 3B 64, while 90 3C
                    // 64 (note 60) is unchanged. The size test keeps copy[1] from being read when
                    // the event has no second byte.
                    if (type >= 0x80 && type <= 0xA0 && size > 1 && copy[1] < splitPoint[channel])
                        copy[0] = uint8_t(type | channelBelow[channel]);
                    // The control header comes first and the bytes pod written next becomes its
                    // value, so these two calls must stay together and in this order.
                    spa_pod_builder_control(&builder, control->offset, SPA_CONTROL_Midi);
                    spa_pod_builder_bytes(&builder, copy, size);
                }
        }
        // Closing the frame completes the sequence's size in its header, so it comes before the
        // length is taken for the chunk.
        spa_pod_builder_pop(&builder, &frame);
        o.chunk->offset = 0;
        o.chunk->size = builder.state.offset;
        o.chunk->stride = 1;
        pw_filter_queue_buffer(out, outBuffer);
    }
    // Given back last, since the loop above reads the events straight from this buffer.
    if (inBuffer)
        pw_filter_queue_buffer(in, inBuffer);
}

int main(int argc, char **argv) {
    if (argc != 4)
        return 2;
    // All sixteen channels get the same split point and the same channel below.
    for (int c = 0; c < 16; ++c) {
        splitPoint[c] = (unsigned char)atoi(argv[2]);
        // Turns 1-16 into 0-15; the mask keeps other numbers within the table's range, so 17
        // becomes 0.
        channelBelow[c] = (unsigned char)((atoi(argv[3]) - 1) & 15);
    }
    pw_init(nullptr, nullptr);
    loop = pw_main_loop_new(nullptr);
    // The loop calls this as an ordinary event rather than in a signal handler, so it may call
    // pw_main_loop_quit.
    pw_loop_add_signal(pw_main_loop_get_loop(loop), SIGTERM, [](void *, int) { pw_main_loop_quit(loop); }, nullptr);
    pw_filter_events events{};
    events.version = PW_VERSION_FILTER_EVENTS;
    events.process = minimalProcess;
    pw_filter *filter = pw_filter_new_simple(pw_main_loop_get_loop(loop), argv[1],
                                             pw_properties_new(PW_KEY_MEDIA_TYPE, "Midi", PW_KEY_MEDIA_CATEGORY, "Filter",
                                                               PW_KEY_MEDIA_ROLE, "DSP", PW_KEY_NODE_NAME, argv[1],
                                                               PW_KEY_NODE_ALWAYS_PROCESS, "true", nullptr),
                                             &events, nullptr);
    in = pw_filter_add_port(filter, PW_DIRECTION_INPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0,
                            pw_properties_new(PW_KEY_FORMAT_DSP, "8 bit raw midi", PW_KEY_PORT_NAME, "midi_in", nullptr), nullptr, 0);
    // Both ports must be stored before pw_filter_connect, after which the callback can run and use
    // them.
    out = pw_filter_add_port(filter, PW_DIRECTION_OUTPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0,
                             pw_properties_new(PW_KEY_FORMAT_DSP, "8 bit raw midi", PW_KEY_PORT_NAME, "midi_out", nullptr), nullptr, 0);
    // With this flag minimalProcess runs on PipeWire's real-time thread, so it must not block.
    if (pw_filter_connect(filter, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0) < 0)
        return 1;
    // Blocks until SIGTERM makes the loop quit; the filter is then destroyed before the loop it
    // runs on.
    pw_main_loop_run(loop);
    pw_filter_destroy(filter);
    pw_main_loop_destroy(loop);
    return 0;
}
