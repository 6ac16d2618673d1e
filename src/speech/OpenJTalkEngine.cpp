#include "speech/OpenJTalkEngine.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "core/Log.h"
#include "playback/SpeechOutput.h"
#include "speech/OpenJTalkProcess.h"
#include "speech/SpeechAudio.h"

namespace fs = std::filesystem;

namespace pokopon {

namespace {

// The rest of an utterance replaces its number this long before the number's audio ends,
// which only ever cuts into the pause: the mixer may start the number a buffer late.
constexpr auto kLeadOverlap = std::chrono::milliseconds(30);

fs::path tempFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        std::error_code ec;
        if (fs::is_directory(runtime, ec) && ::access(runtime, W_OK) == 0) return runtime;
    }
    return "/tmp";
}

// A log line is one line, whatever the text holds.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return text;
}

}  // namespace

OpenJTalkEngine::OpenJTalkEngine(SpeechOutput& output, Log& log, const fs::path& executableDir)
    : OpenJTalkEngine(output, log, VoiceLocator::standard(executableDir)) {}

OpenJTalkEngine::OpenJTalkEngine(SpeechOutput& output, Log& log, VoiceLocator locator)
    : output_(output), log_(log), locator_(std::move(locator)) {
    liveThread_ = std::thread([this] { liveLoop(); });
    prepareThread_ = std::thread([this] { prepareLoop(); });
}

OpenJTalkEngine::~OpenJTalkEngine() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (pid_t pid : liveChildren_) ::kill(pid, SIGKILL);
        for (pid_t pid : prepareChildren_) ::kill(pid, SIGKILL);
    }
    liveWake_.notify_all();
    prepareWake_.notify_all();
    liveThread_.join();
    prepareThread_.join();
}

bool OpenJTalkEngine::initialize() {
    auto files = locator_.locate();
    if (files) {
        log_.line("speech: voice " + files->voice.string() + ", spoken by " +
                  files->program.string() + " with the dictionary in " +
                  files->dictionary.string());
    } else {
        log_.line("speech: no voice, so nothing is spoken: " + locator_.whatIsMissing());
    }
    auto temp = tempFolder();
    {
        std::lock_guard lock(mutex_);
        files_ = files;
        tempDir_ = std::move(temp);
        if (files_) warmRequested_ = true;
    }
    liveWake_.notify_one();
    prepareWake_.notify_one();
    return files.has_value();
}

void OpenJTalkEngine::speak(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (!files_) throw SpeechError("speech is not available: Open JTalk or its voice is missing");
    ++generation_;
    for (pid_t pid : liveChildren_) ::kill(pid, SIGKILL);
    // Only the worker touches the output: stopping the speech channel waits for SDL's audio
    // lock, and converting even prepared audio for the device takes milliseconds that the
    // user-interface thread should not spend.
    request_ = Request{generation_, text, cache_.find(text)};
    liveWake_.notify_one();
}

void OpenJTalkEngine::prepare(const std::vector<std::string>& texts) {
    {
        std::lock_guard lock(mutex_);
        const auto& wanted = cache_.setWanted(texts);
        prepareQueue_.clear();
        numberQueue_.clear();
        for (const auto& text : wanted) {
            if (cache_.isPrepared(text)) continue;
            prepareQueue_.push_back(text);
            if (auto number = leadingNumber(text);
                number && !cache_.hasNumber(*number) &&
                std::find(numberQueue_.begin(), numberQueue_.end(), *number) ==
                    numberQueue_.end()) {
                numberQueue_.push_back(std::move(*number));
            }
        }
        if (preparing_ && !cache_.isWanted(*preparing_)) {
            ++prepareGeneration_;
            for (pid_t pid : prepareChildren_) ::kill(pid, SIGKILL);
        }
    }
    prepareWake_.notify_one();
}

bool OpenJTalkEngine::isPrepared(const std::string& text) const {
    std::lock_guard lock(mutex_);
    return cache_.has(text);
}

bool OpenJTalkEngine::cancelledLocked(Lane lane, std::uint64_t token) const {
    if (stopping_) return true;
    return lane == Lane::Live ? generation_ != token : prepareGeneration_ != token;
}

bool OpenJTalkEngine::cancelled(Lane lane, std::uint64_t token) const {
    std::lock_guard lock(mutex_);
    return cancelledLocked(lane, token);
}

bool OpenJTalkEngine::enlist(Lane lane, std::uint64_t token, pid_t pid) {
    std::lock_guard lock(mutex_);
    if (cancelledLocked(lane, token)) return false;
    (lane == Lane::Live ? liveChildren_ : prepareChildren_).push_back(pid);
    return true;
}

void OpenJTalkEngine::withdraw(Lane lane, pid_t pid) {
    std::lock_guard lock(mutex_);
    auto& children = lane == Lane::Live ? liveChildren_ : prepareChildren_;
    children.erase(std::remove(children.begin(), children.end(), pid), children.end());
}

void OpenJTalkEngine::logFailure(const std::string& text, const std::string& cause) {
    log_.line("speech: could not synthesize \"" + oneLine(text) + "\": " + oneLine(cause));
}

void OpenJTalkEngine::keepWarm(int rate, const OpenJTalkFiles& files, const fs::path& tempDir) {
    if (warm_ && (warm_->rate() != rate || warm_->files() != files || warm_->hasExited())) {
        warm_.reset();
    }
    if (!warm_) warm_ = OpenJTalkProcess::start(files, rate, tempDir);
}

std::optional<PcmAudio> OpenJTalkEngine::render(const std::string& text, Lane lane,
                                                std::uint64_t token, const OpenJTalkFiles& files,
                                                const fs::path& tempDir, Lead* lead) {
    const std::vector<UtterancePiece> plan = planUtterance(text);
    std::vector<std::size_t> spoken;  // indices of the pieces with text
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (!plan[i].text.empty()) spoken.push_back(i);
    }
    if (spoken.empty()) return PcmAudio{};
    std::vector<std::optional<PcmAudio>> audio(plan.size());
    std::vector<std::unique_ptr<OpenJTalkProcess>> processes(plan.size());
    {
        std::lock_guard lock(mutex_);
        if (lane == Lane::Live) warmRate_ = plan[spoken.front()].rate;
        if (plan.front().number) {
            if (auto kept = cache_.number({plan.front().rate, plan.front().text})) {
                audio.front() = *kept;
            }
        }
    }

    auto abandon = [&] {
        for (auto& process : processes) {
            if (process) {
                withdraw(lane, process->pid());
                process.reset();
            }
        }
        return std::nullopt;
    };

    // Why a piece could not be synthesized; told once, unless the utterance is cancelled.
    std::string failure;
    // Both cores help when rate changes split an utterance.
    const std::size_t window = std::max(2u, std::thread::hardware_concurrency());
    bool tookWarm = false;
    std::size_t started = 0;
    for (std::size_t done = 0; done < spoken.size(); ++done) {
        for (; started < spoken.size() && started < done + window; ++started) {
            const std::size_t i = spoken[started];
            if (audio[i]) continue;  // a kept number
            std::unique_ptr<OpenJTalkProcess> process;
            if (lane == Lane::Live && warm_ && warm_->rate() == plan[i].rate &&
                warm_->files() == files && !warm_->hasExited()) {
                process = std::move(warm_);
                tookWarm = true;
            } else {
                std::string whyNot;
                process = OpenJTalkProcess::start(files, plan[i].rate, tempDir, &whyNot);
                if (!process && failure.empty()) failure = whyNot;
            }
            if (!process) continue;  // it says nothing; the rest may still speak
            if (!enlist(lane, token, process->pid())) return abandon();
            process->send(plan[i].text);
            processes[i] = std::move(process);
        }
        const std::size_t i = spoken[done];
        if (auto& process = processes[i]) {
            process->waitUntilExited();
            withdraw(lane, process->pid());
            audio[i] = process->finish();
            if (audio[i]) {
                trimSilence(*audio[i]);
            } else if (failure.empty()) {
                failure = process->error();
            }
            process.reset();
            // Load the next process while the rest is synthesized and spoken, so that a quick
            // next key is served warm; not earlier, where it would slow down this piece.
            if (tookWarm) {
                keepWarm(plan[spoken.front()].rate, files, tempDir);
                tookWarm = false;
            }
            if (plan[i].number && audio[i]) keepNumber({plan[i].rate, plan[i].text}, *audio[i]);
        }
        if (cancelled(lane, token)) return abandon();
        // The number is heard while the rest is still being synthesized.
        if (lead && plan[i].number && audio[i] && !audio[i]->samples.empty()) {
            const PcmAudio start = withNumberPause(*audio[i]);
            if (!playLive(start.samples, start.sampleRate, token)) return abandon();
            lead->samples = start.samples.size();
            lead->endsAt = Clock::now() + std::chrono::microseconds(
                                              static_cast<std::int64_t>(start.samples.size()) *
                                              1'000'000 / start.sampleRate);
        }
    }
    if (!failure.empty()) logFailure(text, failure);
    return joinPieces(plan, audio);
}

void OpenJTalkEngine::keepNumber(const LeadingNumber& number, const PcmAudio& audio) {
    std::lock_guard lock(mutex_);
    cache_.keepNumber(number, audio);
}

void OpenJTalkEngine::prepareNumber(const LeadingNumber& number, std::uint64_t token,
                                    const OpenJTalkFiles& files, const fs::path& tempDir) {
    std::string whyNot;
    auto process = OpenJTalkProcess::start(files, number.rate, tempDir, &whyNot);
    if (!process) {
        logFailure(number.digits, whyNot);
        return;
    }
    if (!enlist(Lane::Prepare, token, process->pid())) return;
    process->send(number.digits);
    process->waitUntilExited();
    withdraw(Lane::Prepare, process->pid());
    auto audio = process->finish();
    if (cancelled(Lane::Prepare, token)) return;
    if (!audio) {
        logFailure(number.digits, process->error());
        return;
    }
    trimSilence(*audio);
    keepNumber(number, *audio);
}

bool OpenJTalkEngine::playLive(const std::vector<std::int16_t>& samples, int sampleRate,
                               std::uint64_t token) {
    if (cancelled(Lane::Live, token)) return false;
    // Played outside the lock so that speak() never waits for the conversion.
    output_.play(samples, sampleRate);
    // A newer speak() came while this was being handed over: it must not be heard.
    if (!cancelled(Lane::Live, token)) return true;
    output_.stop();
    return false;
}

void OpenJTalkEngine::liveLoop() {
    std::unique_lock lock(mutex_);
    while (true) {
        liveWake_.wait(lock, [&] { return stopping_ || request_ || warmRequested_; });
        if (stopping_) break;
        warmRequested_ = false;
        if (!files_) {
            request_.reset();
            continue;
        }
        const OpenJTalkFiles files = *files_;
        const fs::path tempDir = tempDir_;
        if (!request_) {
            const int rate = warmRate_;
            lock.unlock();
            keepWarm(rate, files, tempDir);
            lock.lock();
            continue;
        }
        const Request request = std::move(*request_);
        request_.reset();
        Audio shared = request.ready;
        Lead lead;
        if (!shared) {
            lock.unlock();
            output_.stop();  // cut off what is speaking while the new text is synthesized
            auto audio =
                render(request.text, Lane::Live, request.generation, files, tempDir, &lead);
            lock.lock();
            if (audio && !audio->samples.empty()) {
                shared = std::make_shared<const PcmAudio>(std::move(*audio));
            }
        }
        if (shared && !stopping_) {
            // Kept first: the same text asked for again while this one is being handed over
            // must find it.
            cache_.keepSpoken(request.text, shared);
            if (lead.samples > 0) {
                // The number is sounding: the rest follows when it is over, unless a newer
                // utterance comes first.
                liveWake_.wait_until(lock, lead.endsAt - kLeadOverlap, [&] {
                    return stopping_ || generation_ != request.generation;
                });
            }
            if (!stopping_ && lead.samples < shared->samples.size()) {
                const std::vector<std::int16_t> rest(
                    shared->samples.begin() + static_cast<std::ptrdiff_t>(lead.samples),
                    shared->samples.end());
                lock.unlock();
                playLive(rest, shared->sampleRate, request.generation);
                lock.lock();
            }
        }
        // A newer utterance goes first; the warm process can wait.
        if (!request_) warmRequested_ = true;
    }
    lock.unlock();
    warm_.reset();
}

void OpenJTalkEngine::prepareLoop() {
    // Preparation yields to live speech; the processes started from here inherit this.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    std::unique_lock lock(mutex_);
    while (true) {
        prepareWake_.wait(lock, [&] {
            return stopping_ || (files_ && (!prepareQueue_.empty() || !numberQueue_.empty()));
        });
        if (stopping_) break;
        if (!numberQueue_.empty()) {
            const LeadingNumber number = std::move(numberQueue_.front());
            numberQueue_.pop_front();
            if (cache_.hasNumber(number)) continue;
            const std::uint64_t token = prepareGeneration_;
            const OpenJTalkFiles files = *files_;
            const fs::path tempDir = tempDir_;
            lock.unlock();
            prepareNumber(number, token, files, tempDir);
            lock.lock();
            continue;
        }
        const std::string text = std::move(prepareQueue_.front());
        prepareQueue_.pop_front();
        if (!cache_.isWanted(text) || cache_.isPrepared(text)) continue;
        if (Audio known = cache_.find(text)) {
            cache_.keepPrepared(text, known);
            continue;
        }
        const std::uint64_t token = prepareGeneration_;
        const OpenJTalkFiles files = *files_;
        const fs::path tempDir = tempDir_;
        preparing_ = text;
        lock.unlock();
        auto audio = render(text, Lane::Prepare, token, files, tempDir);
        lock.lock();
        preparing_.reset();
        if (audio && !audio->samples.empty() && !cancelledLocked(Lane::Prepare, token)) {
            cache_.keepPrepared(text, std::make_shared<const PcmAudio>(std::move(*audio)));
        }
    }
}

}  // namespace pokopon
