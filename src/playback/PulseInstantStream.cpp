// The instant stream through PulseAudio's own client library (also what PipeWire's
// PulseAudio service answers). SDL's PulseAudio driver asks the server to hold one mixing
// buffer of its stream, and a sound mixed into it waits for the next mix and then behind
// that buffer; here the stream is left to run empty between sounds, so a sound written to it
// starts at the server's next render, the server rewinding its output if it had rendered
// ahead.
#include "playback/InstantStream.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>

namespace pokopon {

namespace {

constexpr pa_usec_t kAnswerBound = 1'000'000;  // for the connection and the stream to be ready

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class PulseInstantStream final : public InstantStream {
  public:
    PulseInstantStream(int rate, int channels)
        : rate_(rate), channels_(channels), frameBytes_(channels * 2) {}
    ~PulseInstantStream() override { close(); }
    PulseInstantStream(const PulseInstantStream&) = delete;
    PulseInstantStream& operator=(const PulseInstantStream&) = delete;

    bool connect(const std::string& appName, const std::string& streamName, std::string& why);

    bool play(std::span<const std::uint8_t> pcm) override;
    void stop() override;
    bool isPlaying() const override { return nowNs() < endsAtNs_.load(); }
    bool isGone() const override { return gone_.load(); }

  private:
    static void contextChanged(pa_context* context, void* self);
    static void streamChanged(pa_stream* stream, void* self);
    static void answerOverdue(pa_mainloop_api* api, pa_time_event* event, const timeval* at,
                              void* self);
    // With the loop's lock held: waits until `ready` says yes, the server gives up on us or
    // the answer is overdue.
    template <typename Ready>
    bool waitFor(Ready ready, std::string& why);
    void close();

    const int rate_;
    const int channels_;
    const int frameBytes_;
    // The library's objects are used under the loop's lock (pa_threaded_mainloop_lock) by
    // whichever thread calls in, and by the loop's own thread inside the callbacks.
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool overdue_ = false;  // under the loop's lock
    std::atomic<std::int64_t> endsAtNs_{0};
    std::atomic<bool> gone_{false};
};

void PulseInstantStream::contextChanged(pa_context* context, void* self) {
    auto* stream = static_cast<PulseInstantStream*>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) stream->gone_ = true;
    pa_threaded_mainloop_signal(stream->loop_, 0);
}

void PulseInstantStream::streamChanged(pa_stream* paStream, void* self) {
    auto* stream = static_cast<PulseInstantStream*>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(paStream))) stream->gone_ = true;
    pa_threaded_mainloop_signal(stream->loop_, 0);
}

void PulseInstantStream::answerOverdue(pa_mainloop_api*, pa_time_event*, const timeval*,
                                       void* self) {
    auto* stream = static_cast<PulseInstantStream*>(self);
    stream->overdue_ = true;
    pa_threaded_mainloop_signal(stream->loop_, 0);
}

template <typename Ready>
bool PulseInstantStream::waitFor(Ready ready, std::string& why) {
    while (!ready()) {
        if (gone_) {
            why = pa_strerror(pa_context_errno(context_));
            return false;
        }
        if (overdue_) {
            why = "the sound server did not answer";
            return false;
        }
        pa_threaded_mainloop_wait(loop_);
    }
    return true;
}

bool PulseInstantStream::connect(const std::string& appName, const std::string& streamName,
                                 std::string& why) {
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) {
        why = "cannot start PulseAudio's client";
        return false;
    }
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), appName.c_str());
    if (context_ == nullptr) {
        why = "cannot start PulseAudio's client";
        return false;
    }
    pa_context_set_state_callback(context_, &contextChanged, this);

    pa_threaded_mainloop_lock(loop_);
    bool ready = false;
    pa_time_event* timer = nullptr;
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        why = pa_strerror(pa_context_errno(context_));
    } else if (pa_threaded_mainloop_start(loop_) < 0) {
        why = "cannot start PulseAudio's client thread";
    } else {
        timer =
            pa_context_rttime_new(context_, pa_rtclock_now() + kAnswerBound, &answerOverdue, this);
        ready = waitFor([&] { return pa_context_get_state(context_) == PA_CONTEXT_READY; }, why);
    }
    if (ready) {
        const pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(rate_),
                                  static_cast<std::uint8_t>(channels_)};
        stream_ = pa_stream_new(context_, streamName.c_str(), &spec, nullptr);
        ready = stream_ != nullptr;
        if (!ready) why = pa_strerror(pa_context_errno(context_));
    }
    if (ready) {
        pa_stream_set_state_callback(stream_, &streamChanged, this);
        // The server's defaults for the rest: no short target asked for, so this stream does
        // not make the server wake more often. Playing starts with the first frame given,
        // and once a sound has played out the stream waits, empty, for the next.
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = static_cast<std::uint32_t>(-1);
        attributes.prebuf = static_cast<std::uint32_t>(frameBytes_);
        attributes.minreq = static_cast<std::uint32_t>(-1);
        attributes.fragsize = static_cast<std::uint32_t>(-1);
        if (pa_stream_connect_playback(stream_, nullptr, &attributes, PA_STREAM_NOFLAGS, nullptr,
                                       nullptr) < 0) {
            why = pa_strerror(pa_context_errno(context_));
            ready = false;
        } else {
            ready = waitFor([&] { return pa_stream_get_state(stream_) == PA_STREAM_READY; }, why);
        }
    }
    if (timer != nullptr) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    pa_threaded_mainloop_unlock(loop_);
    return ready;
}

bool PulseInstantStream::play(std::span<const std::uint8_t> pcm) {
    if (gone_ || pcm.empty()) return false;
    const std::size_t whole = pcm.size() - pcm.size() % static_cast<std::size_t>(frameBytes_);
    const std::int64_t startedAt = nowNs();
    pa_threaded_mainloop_lock(loop_);
    bool written = false;
    if (pa_stream_get_state(stream_) == PA_STREAM_READY) {
        // What still plays is dropped first, as a new press cuts off the click before it;
        // the server takes the two in order.
        if (pa_operation* flushing = pa_stream_flush(stream_, nullptr, nullptr)) {
            pa_operation_unref(flushing);
        }
        // Copied by the library: the caller's samples may go right after.
        written = pa_stream_write(stream_, pcm.data(), whole, nullptr, 0, PA_SEEK_RELATIVE) == 0;
    }
    pa_threaded_mainloop_unlock(loop_);
    if (!written) return false;
    const auto frames = static_cast<std::int64_t>(whole) / frameBytes_;
    endsAtNs_ = startedAt + frames * 1'000'000'000 / rate_;
    return true;
}

void PulseInstantStream::stop() {
    endsAtNs_ = 0;
    if (gone_) return;
    pa_threaded_mainloop_lock(loop_);
    if (pa_stream_get_state(stream_) == PA_STREAM_READY) {
        if (pa_operation* flushing = pa_stream_flush(stream_, nullptr, nullptr)) {
            pa_operation_unref(flushing);
        }
    }
    pa_threaded_mainloop_unlock(loop_);
}

void PulseInstantStream::close() {
    if (loop_ == nullptr) return;
    pa_threaded_mainloop_lock(loop_);
    if (stream_ != nullptr) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);  // not with the lock held: it joins the loop's thread
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

}  // namespace

std::unique_ptr<InstantStream> openInstantStream(const std::string& sdlDriver, int rate,
                                                 int channels, const std::string& appName,
                                                 const std::string& streamName, std::string& why) {
    // SDL's "pipewire" driver has no such stream here; nor does ALSA, nor a test's disk file.
    if (sdlDriver != "pulseaudio") return nullptr;
    auto stream = std::make_unique<PulseInstantStream>(rate, channels);
    if (!stream->connect(appName, streamName, why)) return nullptr;
    return stream;
}

}  // namespace pokopon
