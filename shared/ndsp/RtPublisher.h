#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ndsp
{

/** Lock-free hand-over of immutable shared objects to the audio thread.

    The audio thread brackets every block with two epoch increments (odd while a block runs) and
    only loads slot boxes in between. Writers swap in a new box under the mutex and retire the old
    one stamped with the epoch; a box stamped odd is kept until that block has ended. Every
    published object also gets one reference in the keep-alive list, so a copy released on the
    audio thread is never the last one: objects die in collectGarbage, on the collecting thread. */
class RtPublisher
{
public:
    struct Retired
    {
        virtual ~Retired() = default;
        uint64_t epoch = 0;
    };

    /** A replaced box waiting to be freed; deleting the holder drops the box's reference. */
    template <typename T>
    struct RetiredHolder : Retired
    {
        explicit RetiredHolder (std::shared_ptr<T>* replacedBox) noexcept : box (replacedBox) {}
        ~RetiredHolder() override { delete box; }

        RetiredHolder (const RetiredHolder&) = delete;
        RetiredHolder& operator= (const RetiredHolder&) = delete;

        std::shared_ptr<T>* box = nullptr;
    };

    /** Audio thread: brackets one block. Construct before reading any slot; the destructor
        closes the block on every path out, so an empty or aborted block still counts twice. */
    class BlockScope
    {
    public:
        explicit BlockScope (RtPublisher& p) noexcept : publisher (p) { publisher.beginBlock(); }
        ~BlockScope() { publisher.endBlock(); }

        BlockScope (const BlockScope&) = delete;
        BlockScope& operator= (const BlockScope&) = delete;

    private:
        RtPublisher& publisher;
    };

    RtPublisher() = default;
    ~RtPublisher();

    RtPublisher (const RtPublisher&) = delete;
    RtPublisher& operator= (const RtPublisher&) = delete;

    // Audio thread ------------------------------------------------------------------------------
    void beginBlock() noexcept { epoch.fetch_add (1); }
    void endBlock() noexcept { epoch.fetch_add (1); }

    // Writers: the caller holds mutex ------------------------------------------------------------
    /** Adds one reference to the object unless it is empty or already held. */
    void keepAlive (std::shared_ptr<void> object);

    /** Stamps the holder with the current epoch, queues it and collects. */
    void retire (std::unique_ptr<Retired> holder);

    /** Frees every retired box that no running block can see, then every kept object that
        nothing but the keep-alive list refers to. */
    void collectGarbage();

    /** Takes the mutex and collects: the periodic call of the message thread. */
    void collectGarbageLocked();

    /** Writers: adds one keep-alive reference under the mutex. */
    void keepAliveLocked (std::shared_ptr<void> object);

    std::atomic<uint64_t> epoch { 0 };
    std::mutex mutex;
    std::vector<std::unique_ptr<Retired>> retired;
    std::vector<std::shared_ptr<void>> alive;
};

/** One published value. The audio thread reads it with read() / get() inside a block; the
    message thread publishes and snapshots under the owner's mutex. */
template <typename T>
class RtSlot
{
public:
    explicit RtSlot (RtPublisher& publisher)
        : owner (&publisher), initial (new std::shared_ptr<T>()), current (initial)
    {
    }

    ~RtSlot()
    {
        auto* box = current.load();
        if (box != initial)
            delete box;
        delete initial;
    }

    RtSlot (const RtSlot&) = delete;
    RtSlot& operator= (const RtSlot&) = delete;

    /** Publishes a value (null allowed). The replaced box is retired, never freed while a block
        that may have loaded it is still running. */
    void publish (std::shared_ptr<T> value)
    {
        const std::lock_guard<std::mutex> lock (owner->mutex);
        owner->keepAlive (value);

        // Everything that can throw is allocated before the swap, so a failure changes nothing.
        auto holder = std::make_unique<RtPublisher::RetiredHolder<T>> (nullptr);
        auto* box = new std::shared_ptr<T> (std::move (value));

        auto* old = current.exchange (box);
        version.fetch_add (1);

        if (old != initial)
        {
            holder->box = old;
            owner->retire (std::move (holder));
        }
    }

    /** A copy of the current value that stays valid whatever is published later. */
    std::shared_ptr<T> snapshot() const
    {
        const std::lock_guard<std::mutex> lock (owner->mutex);
        return *current.load();
    }

    /** Audio thread, inside a block: the current box's pointer. Copy it to keep the object for
        longer; never keep the reference past the block. */
    const std::shared_ptr<T>& read() const noexcept { return *current.load(); }

    /** Audio thread, inside a block: the raw object, valid for the block only. */
    T* get() const noexcept { return current.load()->get(); }

    /** Number of publishes so far: a changed value means a new object may be in the slot. */
    int64_t getVersion() const noexcept { return version.load(); }

    RtPublisher* owner;
    std::shared_ptr<T>* initial;
    std::atomic<std::shared_ptr<T>*> current;
    std::atomic<int64_t> version { 0 };
};

} // namespace ndsp
