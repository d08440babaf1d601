#include "exchange/deflate_piece.h"

#include <pthread.h>
#include <signal.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/process_state.h"

namespace kelvarn {

namespace {

constexpr int kLevel = 6;

std::atomic<unsigned>& thread_limit() {
  static std::atomic<unsigned> limit{0};  // 0: none
  return limit;
}

void reset_thread_limit() {
  thread_limit() = 0;
}
KELVARN_PROCESS_STATE(compressing_thread_limit, reset_thread_limit);

// The process's compressing threads, waiting for pieces; a thread a piece
// cost a thread's start and stack each time. The threads are started at the
// first piece and live as long as the process, so this is never destroyed.
class Compressors {
 public:
  // `piece` compressed by a thread, or, when none could be had, by the
  // thread that waits for it.
  std::future<void> take(DeflatePiece* piece) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!started_) start();
    if (threads_ == 0)
      return std::async(std::launch::deferred, [piece] { piece->compress(); });
    std::promise<void> done;
    std::future<void> compressed = done.get_future();
    jobs_.push_back({piece, std::move(done)});
    lock.unlock();
    ready_.notify_one();
    return compressed;
  }

  // The one of this process, made at its first use: a child made by fork has
  // none of its parent's threads (and maybe a lock one of them held), so it
  // forgets its parent's (an atomic store, as a child before exec may do)
  // and makes its own.
  static Compressors& here() {
    static const bool forgotten_at_fork =
        pthread_atfork(nullptr, nullptr, [] { current_.store(nullptr); }) == 0;
    (void)forgotten_at_fork;
    Compressors* made = current_.load();
    if (made == nullptr) {
      auto* fresh = new Compressors;
      if (current_.compare_exchange_strong(made, fresh)) {
        made = fresh;
      } else {
        delete fresh;
      }
    }
    return *made;
  }

 private:
  struct Job {
    DeflatePiece* piece;
    std::promise<void> done;
  };

  // The threads take no signals: a stop or a hang-up goes to the threads
  // that wait on the line, whose calls it is to cut short.
  void start() {
    started_ = true;
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    for (unsigned i = 0; i < compressing_threads(); ++i) {
      try {
        std::thread([this] { work(); }).detach();
        ++threads_;
      } catch (const std::system_error&) {
        break;
      }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }

  void work() {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return !jobs_.empty(); });
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      try {
        job.piece->compress();
        job.done.set_value();
      } catch (...) {
        job.done.set_exception(std::current_exception());
      }
    }
  }

  static inline std::atomic<Compressors*> current_{nullptr};
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  unsigned threads_ = 0;
  bool started_ = false;
};

}  // namespace

unsigned compressing_threads() {
  // Asked for every stream; the C library reads the count from /sys each time.
  static const unsigned cores =
      std::clamp(std::thread::hardware_concurrency(), 1u, DeflatePiece::kMaxThreads);
  const unsigned limit = thread_limit();
  return limit == 0 ? cores : std::min(cores, limit);
}

void limit_compressing_threads(unsigned threads) {
  thread_limit() = std::max(1u, threads);
}

std::size_t DeflatePiece::own_size_at(std::uint64_t offset) {
  return offset < kShortUntil ? kShortSize : kLongSize;
}

std::unique_ptr<DeflatePiece> DeflatePiece::primed(
    const std::vector<std::uint8_t>& primer, std::uint64_t offset) {
  auto piece = std::make_unique<DeflatePiece>();
  piece->full_size = own_size_at(offset);
  piece->input.reserve(primer.size() + piece->full_size);
  piece->input = primer;
  piece->primer_size = primer.size();
  return piece;
}

std::vector<std::uint8_t> DeflatePiece::next_primer() const {
  const std::size_t keep = std::min(kWindow, input.size());
  return std::vector<std::uint8_t>(input.end() - static_cast<std::ptrdiff_t>(keep),
                                   input.end());
}

namespace {

// zlib's state, kept by each thread for its next piece: made anew for every
// piece, its quarter megabyte was taken and given back each time. A reset
// stream compresses as a new one does.
struct Compression {
  z_stream z{};
  bool made = false;

  ~Compression() {
    if (made) deflateEnd(&z);
  }

  z_stream* fresh() {
    if (made) return deflateReset(&z) == Z_OK ? &z : nullptr;
    if (deflateInit2(&z, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      return nullptr;
    made = true;
    return &z;
  }
};

}  // namespace

void DeflatePiece::compress() {
  crc = static_cast<std::uint32_t>(crc32(0, data(), static_cast<uInt>(size())));
  thread_local Compression compression;
  z_stream* const z = compression.fresh();
  if (z == nullptr) return;
  if (primer_size > 0)
    deflateSetDictionary(z, input.data(), static_cast<uInt>(primer_size));
  // Room for the whole piece and its flush marker; more if ever needed.
  out.resize(deflateBound(z, size()) + 16);
  z->next_in = const_cast<Bytef*>(data());
  z->avail_in = static_cast<uInt>(size());
  const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  for (;;) {
    if (z->total_out == out.size()) out.resize(2 * out.size());
    z->next_out = out.data() + z->total_out;
    z->avail_out = static_cast<uInt>(out.size() - z->total_out);
    const int result = deflate(z, flush);
    if (last ? result == Z_STREAM_END : z->avail_in == 0 && z->avail_out > 0) break;
    if (result != Z_OK && result != Z_BUF_ERROR) return;
  }
  out.resize(z->total_out);
  ok = true;
}

PiecesInHand::PiecesInHand()
    : limit_(3 * compressing_threads() * DeflatePiece::kLongSize) {}

PiecesInHand::~PiecesInHand() {
  clear();
}

void PiecesInHand::add(std::unique_ptr<DeflatePiece> piece) {
  // A stream's last piece with none before it in hand (a small file's only
  // one) is waited for at once: compressed here, it costs no hand-over, and a
  // process whose streams are all that short starts no threads.
  std::future<void> compressed;
  if (piece->last && pending_.empty()) {
    std::promise<void> done;
    piece->compress();
    done.set_value();
    compressed = done.get_future();
  } else {
    compressed = Compressors::here().take(piece.get());
  }
  bytes_ += piece->full_size;
  pending_.push_back({std::move(piece), std::move(compressed)});
}

std::unique_ptr<DeflatePiece> PiecesInHand::take_oldest() {
  Pending& oldest = pending_.front();
  oldest.done.get();
  std::unique_ptr<DeflatePiece> piece = std::move(oldest.piece);
  bytes_ -= piece->full_size;
  pending_.pop_front();
  return piece;
}

// A compressing thread writes into its piece until it is done with it.
void PiecesInHand::clear() {
  for (Pending& pending : pending_)
    if (pending.done.valid()) pending.done.wait();
  pending_.clear();
  bytes_ = 0;
}

}  // namespace kelvarn
