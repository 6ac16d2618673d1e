#include "speech/OpenJTalkEngine.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/SpeechOutput.h"
#include "speech/Markup.h"
#include "speech/OpenJTalkProcess.h"

namespace fs = std::filesystem;

namespace pokopon {

namespace {

// Open JTalk pads each utterance with more than half a second of digital silence at the
// start and a little at the end. A child waits for the number, so the start is cut to just
// before the voice rises above -50 dBFS (quieter than that nobody hears it), and a little of
// the end is kept; the pauses of the markup stay as they were asked for.
void trimSilence(PcmAudio& audio) {
    constexpr int kLeadThreshold = 100;
    constexpr int kTailThreshold = 32;
    auto& s = audio.samples;
    auto above = [](std::int16_t v, int threshold) { return v > threshold || v < -threshold; };
    std::size_t first = 0;
    while (first < s.size() && !above(s[first], kLeadThreshold)) ++first;
    if (first == s.size()) {
        s.clear();
        return;
    }
    std::size_t last = s.size();
    while (last > first && !above(s[last - 1], kTailThreshold)) --last;
    const std::size_t lead = static_cast<std::size_t>(audio.sampleRate) * 2 / 1000;
    const std::size_t tail = static_cast<std::size_t>(audio.sampleRate) * 80 / 1000;
    last = std::min(s.size(), last + tail);
    first = first > lead ? first - lead : 0;
    s.erase(s.begin() + static_cast<std::ptrdiff_t>(last), s.end());
    s.erase(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(first));
}

// open_jtalk reads at most 1023 bytes of its line and widens every ASCII character to three
// bytes in a buffer of that size (overflowing it crashes the program), so longer text is split
// and spoken in parts.
constexpr std::size_t kMaxLineBytes = 900;
constexpr int kMaxSilenceMs = 10'000;
constexpr std::size_t kMaxPreparedTexts = 16;
constexpr std::size_t kMaxPreparedSamples = 48'000 * 120;
constexpr std::size_t kMaxRecentTexts = 8;
constexpr std::size_t kMaxRecentSamples = 48'000 * 10;  // per utterance
constexpr std::size_t kMaxNumbers = 64;
// The pause after a leading number, about what Open JTalk makes of the space itself.
constexpr int kNumberPauseMs = 100;
// The rest of an utterance replaces its number this long before the number's audio ends,
// which only ever cuts into the pause: the mixer may start the number a buffer late.
constexpr auto kLeadOverlap = std::chrono::milliseconds(30);

std::size_t utf8Length(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

bool isBreak(std::string_view ch) {
    static constexpr std::string_view kBreaks[] = {"。", "、", "！", "？", "，", "．", "　",
                                                   " ",  ".",  ",",  "!",  "?",  "\t"};
    return std::find(std::begin(kBreaks), std::end(kBreaks), ch) != std::end(kBreaks);
}

bool isAsciiBlank(std::string_view s) {
    return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Cuts after the last punctuation or space that fits, else at the last whole character.
std::vector<std::string> splitLines(std::string_view rest) {
    std::vector<std::string> lines;
    while (!rest.empty()) {
        std::size_t widened = 0;
        std::size_t lastBreak = 0;
        std::size_t lastChar = 0;
        std::size_t i = 0;
        while (i < rest.size()) {
            const std::size_t len =
                std::min(utf8Length(static_cast<unsigned char>(rest[i])), rest.size() - i);
            widened += len == 1 ? 3 : len;
            if (widened > kMaxLineBytes) break;
            i += len;
            lastChar = i;
            if (isBreak(rest.substr(i - len, len))) lastBreak = i;
        }
        std::size_t cut = rest.size();
        if (i < rest.size()) cut = lastBreak > 0 ? lastBreak : std::max<std::size_t>(lastChar, 1);
        if (!isAsciiBlank(rest.substr(0, cut))) lines.emplace_back(rest.substr(0, cut));
        rest.remove_prefix(cut);
    }
    return lines;
}

// "3 きつね" -> {"3", "きつね"}: a count of up to four digits, spaces, then something to say.
std::optional<std::pair<std::string, std::string>> splitLeadingNumber(const std::string& line) {
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits == 0 || digits > 4 || digits == line.size() || line[digits] != ' ') return {};
    const std::size_t rest = line.find_first_not_of(' ', digits);
    if (rest == std::string::npos || isAsciiBlank(std::string_view(line).substr(rest))) return {};
    return std::pair{line.substr(0, digits), line.substr(rest)};
}

// The rate and digits of the number an utterance starts with, split off as render() does.
std::optional<std::pair<int, std::string>> leadingNumber(const std::string& text) {
    const auto segments = parseSpeechText(text);
    if (segments.empty() || segments.front().kind != SpeechSegment::Kind::Text) return {};
    const auto lines = splitLines(segments.front().text);
    if (lines.empty()) return {};
    auto split = splitLeadingNumber(lines.front());
    if (!split) return {};
    return std::pair{segments.front().rate, std::move(split->first)};
}

std::string numberKey(int rate, const std::string& digits) {
    return std::to_string(rate) + ' ' + digits;
}

fs::path tempFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        std::error_code ec;
        if (fs::is_directory(runtime, ec) && ::access(runtime, W_OK) == 0) return runtime;
    }
    return "/tmp";
}

}  // namespace

OpenJTalkEngine::OpenJTalkEngine(SpeechOutput& output, const fs::path& executableDir)
    : OpenJTalkEngine(output, VoiceLocator::standard(executableDir)) {}

OpenJTalkEngine::OpenJTalkEngine(SpeechOutput& output, VoiceLocator locator)
    : output_(output), locator_(std::move(locator)) {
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

std::optional<OpenJTalkFiles> OpenJTalkEngine::files() const {
    std::lock_guard lock(mutex_);
    return files_;
}

void OpenJTalkEngine::speak(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (!files_) throw SpeechError("speech is not available: Open JTalk or its voice is missing");
    ++generation_;
    for (pid_t pid : liveChildren_) ::kill(pid, SIGKILL);
    // Only the worker touches the output, at once: stopping the speech channel waits for
    // SDL's audio lock, and converting even prepared audio for the device takes
    // milliseconds that the user-interface thread should not spend.
    request_ = Request{generation_, text, cachedLocked(text)};
    liveWake_.notify_one();
}

void OpenJTalkEngine::prepare(const std::vector<std::string>& texts) {
    {
        std::lock_guard lock(mutex_);
        wanted_.clear();
        for (const auto& text : texts) {
            if (wanted_.size() >= kMaxPreparedTexts) break;
            if (std::find(wanted_.begin(), wanted_.end(), text) == wanted_.end()) {
                wanted_.push_back(text);
            }
        }
        for (auto it = prepared_.begin(); it != prepared_.end();) {
            if (wantedLocked(it->first)) {
                ++it;
            } else {
                preparedSamples_ -= it->second->samples.size();
                it = prepared_.erase(it);
            }
        }
        prepareQueue_.clear();
        numberQueue_.clear();
        for (const auto& text : wanted_) {
            if (prepared_.count(text)) continue;
            prepareQueue_.push_back(text);
            if (auto number = leadingNumber(text);
                number && !numbers_.count(numberKey(number->first, number->second)) &&
                std::find(numberQueue_.begin(), numberQueue_.end(), *number) ==
                    numberQueue_.end()) {
                numberQueue_.push_back(std::move(*number));
            }
        }
        if (preparing_ && !wantedLocked(*preparing_)) {
            ++prepareGeneration_;
            for (pid_t pid : prepareChildren_) ::kill(pid, SIGKILL);
        }
    }
    prepareWake_.notify_one();
}

bool OpenJTalkEngine::isPrepared(const std::string& text) const {
    std::lock_guard lock(mutex_);
    if (prepared_.count(text)) return true;
    return std::any_of(recent_.begin(), recent_.end(),
                       [&](const auto& entry) { return entry.first == text; });
}

OpenJTalkEngine::Audio OpenJTalkEngine::cachedLocked(const std::string& text) {
    if (auto it = prepared_.find(text); it != prepared_.end()) return it->second;
    for (auto it = recent_.begin(); it != recent_.end(); ++it) {
        if (it->first == text) {
            recent_.splice(recent_.begin(), recent_, it);
            return recent_.front().second;
        }
    }
    return nullptr;
}

bool OpenJTalkEngine::wantedLocked(const std::string& text) const {
    return std::find(wanted_.begin(), wanted_.end(), text) != wanted_.end();
}

void OpenJTalkEngine::rememberLocked(const std::string& text, const Audio& audio) {
    if (wantedLocked(text) && !prepared_.count(text) &&
        preparedSamples_ + audio->samples.size() <= kMaxPreparedSamples) {
        prepared_.emplace(text, audio);
        preparedSamples_ += audio->samples.size();
    }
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

void OpenJTalkEngine::keepWarm(int rate, const OpenJTalkFiles& files, const fs::path& tempDir) {
    if (warm_ && (warm_->rate() != rate || warm_->files() != files || warm_->hasExited())) {
        warm_.reset();
    }
    if (!warm_) warm_ = OpenJTalkProcess::start(files, rate, tempDir);
}

std::optional<PcmAudio> OpenJTalkEngine::render(const std::string& text, Lane lane,
                                                std::uint64_t token, const OpenJTalkFiles& files,
                                                const fs::path& tempDir, Lead* lead) {
    struct Piece {
        std::string text;
        int rate = 0;
        int silenceMs = 0;  // a pause when text is empty
        bool number = false;
        std::unique_ptr<OpenJTalkProcess> process;
        std::optional<PcmAudio> audio;
    };
    std::vector<Piece> pieces;
    std::vector<std::size_t> spoken;  // indices of pieces with text
    auto addText = [&](std::string line, int rate, bool number) {
        spoken.push_back(pieces.size());
        pieces.push_back({std::move(line), rate, 0, number, nullptr, {}});
    };
    for (const auto& segment : parseSpeechText(text)) {
        if (segment.kind == SpeechSegment::Kind::Silence) {
            pieces.push_back(
                {"", 0, std::min(segment.silenceMs, kMaxSilenceMs), false, nullptr, {}});
            continue;
        }
        for (auto& line : splitLines(segment.text)) {
            if (pieces.empty()) {
                if (auto split = splitLeadingNumber(line)) {
                    addText(std::move(split->first), segment.rate, true);
                    pieces.push_back({"", 0, kNumberPauseMs, false, nullptr, {}});
                    line = std::move(split->second);
                }
            }
            addText(std::move(line), segment.rate, false);
        }
    }
    if (spoken.empty()) return PcmAudio{};
    {
        std::lock_guard lock(mutex_);
        if (lane == Lane::Live) warmRate_ = pieces[spoken.front()].rate;
        if (pieces.front().number) {
            auto it = numbers_.find(numberKey(pieces.front().rate, pieces.front().text));
            if (it != numbers_.end()) pieces.front().audio = *it->second;
        }
    }

    auto abandon = [&] {
        for (auto& piece : pieces) {
            if (piece.process) {
                withdraw(lane, piece.process->pid());
                piece.process.reset();
            }
        }
        return std::nullopt;
    };

    // Both cores help when rate changes split an utterance.
    const std::size_t window = std::max(2u, std::thread::hardware_concurrency());
    bool tookWarm = false;
    std::size_t started = 0;
    for (std::size_t done = 0; done < spoken.size(); ++done) {
        for (; started < spoken.size() && started < done + window; ++started) {
            Piece& piece = pieces[spoken[started]];
            if (piece.audio) continue;  // a kept number
            std::unique_ptr<OpenJTalkProcess> process;
            if (lane == Lane::Live && warm_ && warm_->rate() == piece.rate &&
                warm_->files() == files && !warm_->hasExited()) {
                process = std::move(warm_);
                tookWarm = true;
            } else {
                process = OpenJTalkProcess::start(files, piece.rate, tempDir);
            }
            if (!process) continue;  // it says nothing; the rest may still speak
            if (!enlist(lane, token, process->pid())) return abandon();
            process->send(piece.text);
            piece.process = std::move(process);
        }
        Piece& piece = pieces[spoken[done]];
        if (piece.process) {
            piece.process->waitUntilExited();
            withdraw(lane, piece.process->pid());
            piece.audio = piece.process->finish();
            if (piece.audio) trimSilence(*piece.audio);
            piece.process.reset();
            // Load the next process while the rest is synthesized and spoken, so that a quick
            // next key is served warm; not earlier, where it would slow down this piece.
            if (tookWarm) {
                keepWarm(pieces[spoken.front()].rate, files, tempDir);
                tookWarm = false;
            }
            if (piece.number && piece.audio) keepNumber(piece.rate, piece.text, *piece.audio);
        }
        if (cancelled(lane, token)) return abandon();
        // The number is heard while the rest is still being synthesized.
        if (lead && piece.number && piece.audio && !piece.audio->samples.empty()) {
            std::vector<std::int16_t> start = piece.audio->samples;
            start.insert(start.end(),
                         static_cast<std::size_t>(kNumberPauseMs) * piece.audio->sampleRate / 1000,
                         0);
            if (!playLive(start, piece.audio->sampleRate, token, true)) return abandon();
            lead->samples = start.size();
            lead->endsAt =
                Clock::now() + std::chrono::microseconds(static_cast<std::int64_t>(start.size()) *
                                                         1'000'000 / piece.audio->sampleRate);
        }
    }

    PcmAudio result;
    for (const auto& piece : pieces) {
        if (piece.audio && piece.audio->sampleRate > 0) {
            result.sampleRate = piece.audio->sampleRate;
            break;
        }
    }
    if (result.sampleRate == 0) return result;
    for (auto& piece : pieces) {
        if (piece.audio && piece.audio->sampleRate == result.sampleRate) {
            result.samples.insert(result.samples.end(), piece.audio->samples.begin(),
                                  piece.audio->samples.end());
        } else if (piece.text.empty() && piece.silenceMs > 0) {
            result.samples.insert(
                result.samples.end(),
                static_cast<std::size_t>(piece.silenceMs) * result.sampleRate / 1000, 0);
        }
    }
    return result;
}

void OpenJTalkEngine::keepNumber(int rate, const std::string& digits, const PcmAudio& audio) {
    if (audio.samples.empty()) return;
    std::lock_guard lock(mutex_);
    if (numbers_.size() >= kMaxNumbers) numbers_.clear();
    numbers_.emplace(numberKey(rate, digits), std::make_shared<const PcmAudio>(audio));
}

void OpenJTalkEngine::prepareNumber(int rate, const std::string& digits, std::uint64_t token,
                                    const OpenJTalkFiles& files, const fs::path& tempDir) {
    auto process = OpenJTalkProcess::start(files, rate, tempDir);
    if (!process || !enlist(Lane::Prepare, token, process->pid())) return;
    process->send(digits);
    process->waitUntilExited();
    withdraw(Lane::Prepare, process->pid());
    auto audio = process->finish();
    if (!audio || cancelled(Lane::Prepare, token)) return;
    trimSilence(*audio);
    keepNumber(rate, digits, *audio);
}

bool OpenJTalkEngine::playLive(const std::vector<std::int16_t>& samples, int sampleRate,
                               std::uint64_t token, bool firstPart) {
    if (cancelled(Lane::Live, token)) return false;
    // Played outside the lock so that speak() never waits for the conversion.
    if (firstPart) {
        output_.playFirstPart(samples, sampleRate);
    } else {
        output_.play(samples, sampleRate);
    }
    std::lock_guard lock(mutex_);
    // A newer speak() came while this was being handed over: it must not be heard.
    if (!cancelledLocked(Lane::Live, token)) return true;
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
            output_.stop();  // cut off what is speaking while the new text is synthesized
            lock.unlock();
            auto audio =
                render(request.text, Lane::Live, request.generation, files, tempDir, &lead);
            lock.lock();
            if (audio && !audio->samples.empty()) {
                shared = std::make_shared<const PcmAudio>(std::move(*audio));
            }
        }
        if (shared && !stopping_) {
            // Remembered first: the same text asked for again while this one is being handed
            // over must find it.
            rememberLocked(request.text, shared);
            if (shared->samples.size() <= kMaxRecentSamples) {
                recent_.remove_if([&](const auto& entry) { return entry.first == request.text; });
                recent_.emplace_front(request.text, shared);
                if (recent_.size() > kMaxRecentTexts) recent_.pop_back();
            }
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
            const auto [rate, digits] = std::move(numberQueue_.front());
            numberQueue_.pop_front();
            if (numbers_.count(numberKey(rate, digits))) continue;
            const std::uint64_t token = prepareGeneration_;
            const OpenJTalkFiles files = *files_;
            const fs::path tempDir = tempDir_;
            lock.unlock();
            prepareNumber(rate, digits, token, files, tempDir);
            lock.lock();
            continue;
        }
        const std::string text = std::move(prepareQueue_.front());
        prepareQueue_.pop_front();
        if (!wantedLocked(text) || prepared_.count(text)) continue;
        if (Audio known = cachedLocked(text)) {
            rememberLocked(text, known);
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
            rememberLocked(text, std::make_shared<const PcmAudio>(std::move(*audio)));
        }
    }
}

}  // namespace pokopon
