#pragma once
// A small JACK client of the tests: two input ports that record what reaches them into room made
// beforehand (up to `frames` frames; later frames are counted but not kept), and two output ports
// that play constant values. It also counts the server's xruns, and can take a reading of the test's
// own (a driver's sample position) on the process thread beside the count of frames recorded.

#include <jack/jack.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace jack_capture
{

class Capture
{
public:
    explicit Capture(size_t frames) : mLeft(frames), mRight(frames)
    {
        jack_status_t status;
        mClient = jack_client_open("zeph_capture", JackNoStartServer, &status);
        if (!mClient)
            return;
        mIn[0] = jack_port_register(mClient, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        mIn[1] = jack_port_register(mClient, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        mOut[0] = jack_port_register(mClient, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        mOut[1] = jack_port_register(mClient, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(mClient, &Capture::Process, this);
        jack_set_xrun_callback(mClient, &Capture::Xrun, this);
        mOk = jack_activate(mClient) == 0;
    }
    ~Capture()
    {
        if (mClient)
        {
            jack_deactivate(mClient);
            jack_client_close(mClient);
        }
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    bool Ok() const { return mOk; }
    // Connects the driver's outputs to this client's inputs, and this client's outputs to the
    // driver's inputs.
    bool Connect(const std::string& driver)
    {
        bool ok = true;
        for (int c = 1; c <= 2; ++c)
        {
            const std::string n = std::to_string(c);
            ok = ok && jack_connect(mClient, (driver + ":out_" + n).c_str(), ("zeph_capture:in_" + n).c_str()) == 0;
            ok = ok && jack_connect(mClient, ("zeph_capture:out_" + n).c_str(), (driver + ":in_" + n).c_str()) == 0;
        }
        return ok;
    }
    void Play(float left, float right)
    {
        mPlay[0].store(left);
        mPlay[1].store(right);
    }
    // Plays a ramp instead of the constants: frame t of the output holds (t mod 32768) / 32768 on the
    // left and its negation on the right, each exact as a float and as the top 16 bits of a 32-bit
    // sample.
    void PlayRamp(bool on) { mRamp.store(on); }
    void Record(bool on) { mRecording.store(on); }
    // Forgets what was recorded and the readings (while not recording).
    void Reset()
    {
        mFrames.store(0);
        mFirst.taken.store(false);
        mLast.taken.store(false);
    }
    // A reading of probe(arg) taken on the process thread at the end of a recorded cycle, with the
    // frames recorded by then: the two then belong to the same moment of the server's clock, however
    // late the test's own thread comes to look.
    struct Reading
    {
        std::atomic<bool> taken{false};
        size_t frames = 0;
        int64_t value = 0;
    };
    // Readings at the end of the first recorded cycle and of the first whose frames reach `frames`
    // (set while not recording). The probe must neither allocate nor wait.
    void ReadAt(size_t frames, int64_t (*probe)(void*), void* arg)
    {
        mReadAt = frames;
        mProbe = probe;
        mProbeArg = arg;
    }
    const Reading& FirstReading() const { return mFirst; }
    const Reading& LastReading() const { return mLast; }
    size_t Frames() const { return mFrames.load(); }
    const std::vector<float>& Left() const { return mLeft; }
    const std::vector<float>& Right() const { return mRight; }
    long Xruns() const { return mXruns.load(); }

private:
    static int Process(jack_nframes_t n, void* arg)
    {
        auto* self = static_cast<Capture*>(arg);
        const bool ramp = self->mRamp.load();
        for (int c = 0; c < 2; ++c)
        {
            auto* out = static_cast<float*>(jack_port_get_buffer(self->mOut[c], n));
            const float v = self->mPlay[c].load();
            for (jack_nframes_t i = 0; i < n; ++i)
                out[i] = ramp ? float((self->mRampAt + i) % 32768) / 32768.0f * (c ? -1.0f : 1.0f) : v;
        }
        self->mRampAt += n;
        if (!self->mRecording.load())
            return 0;
        const auto* l = static_cast<const float*>(jack_port_get_buffer(self->mIn[0], n));
        const auto* r = static_cast<const float*>(jack_port_get_buffer(self->mIn[1], n));
        size_t at = self->mFrames.load();
        for (jack_nframes_t i = 0; i < n; ++i, ++at)
            if (at < self->mLeft.size())
            {
                self->mLeft[at] = l[i];
                self->mRight[at] = r[i];
            }
        self->mFrames.store(at);
        if (self->mProbe)
            for (Reading* reading : {&self->mFirst, &self->mLast})
                if (!reading->taken.load(std::memory_order_relaxed) &&
                    (reading == &self->mFirst || at >= self->mReadAt))
                {
                    reading->frames = at;
                    reading->value = self->mProbe(self->mProbeArg);
                    reading->taken.store(true, std::memory_order_release);
                }
        return 0;
    }
    static int Xrun(void* arg)
    {
        static_cast<Capture*>(arg)->mXruns.fetch_add(1);
        return 0;
    }

    jack_client_t* mClient = nullptr;
    jack_port_t* mIn[2] = {nullptr, nullptr};
    jack_port_t* mOut[2] = {nullptr, nullptr};
    bool mOk = false;
    std::vector<float> mLeft, mRight;
    std::atomic<size_t> mFrames{0};
    std::atomic<bool> mRecording{false};
    std::atomic<float> mPlay[2] = {0.0f, 0.0f};
    std::atomic<bool> mRamp{false};
    uint64_t mRampAt = 0; // the process thread's own
    std::atomic<long> mXruns{0};
    size_t mReadAt = 0;
    int64_t (*mProbe)(void*) = nullptr;
    void* mProbeArg = nullptr;
    Reading mFirst, mLast;
};

} // namespace jack_capture
