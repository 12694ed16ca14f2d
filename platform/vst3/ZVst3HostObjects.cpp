/*
 * Keeps what a plug-in writes or reports in plain containers (stream bytes, parameter points,
 * events, attributes, edit calls) and plays it back through the same interfaces. Point and event
 * lookups answer kResultFalse for an index outside the list, while unusable pointers or numbers
 * get kInvalidArgument. The run loop and the plug frame call back into plug-in code, so they work
 * from copies of their lists or behind a flag. No locks are taken: a caller that shares one of
 * these objects between threads has to order the access itself.
 */
#include "platform/vst3/ZVst3HostObjects.h"

#include "platform/ZThreadInfo.h"
#include "platform/vst3/ZVst3Helpers.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace platform::vst3
{
tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (buffer == nullptr || numBytes < 0)
        return kInvalidArgument;
    // A seek may leave the position past the end; the clamp then gives 0 instead of a negative
    // count. With 10 bytes and position 12, 10 - 12 = -2 becomes 0.
    int64 available = std::max<int64>(0, int64(bytes.size()) - position);
    int64 n = std::min<int64>(numBytes, available);
    // With readLimit 3, a request for 10 bytes from a 10-byte stream is served as 3, 3, 3 and 1.
    if (readLimit > 0)
        n = std::min<int64>(n, readLimit);
    if (n > 0)
        std::memcpy(buffer, bytes.data() + position, size_t(n));
    position += n;
    if (numBytesRead != nullptr)
        *numBytesRead = int32(n);
    // The end of the data is no error: the caller sees it as kResultOk with 0 bytes read.
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (buffer == nullptr || numBytes < 0)
        return kInvalidArgument;
    // Existing bytes are overwritten and the vector grows only by what is missing: 4 bytes written
    // at position 8 of 10 give 12. A gap left by a seek past the end is filled with zeros.
    if (size_t(position) + size_t(numBytes) > bytes.size())
        bytes.resize(size_t(position) + size_t(numBytes));
    std::memcpy(bytes.data() + position, buffer, size_t(numBytes));
    position += numBytes;
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result)
{
    // An unknown mode also lands on the end base here, but the check below refuses it before
    // position changes. Seeking -4 from the end of 10 bytes gives 6.
    int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : int64(bytes.size());
    if (mode < kIBSeekSet || mode > kIBSeekEnd || base + pos < 0)
        return kInvalidArgument;
    position = base + pos;
    if (result != nullptr)
        *result = position;
    return kResultOk;
}

tresult MemoryStream::tell(int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;
    *pos = position;
    return kResultOk;
}

tresult ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || size_t(index) >= points_.size())
        return kResultFalse;
    sampleOffset = points_[size_t(index)].first;
    value = points_[size_t(index)].second;
    return kResultOk;
}

tresult ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    // Points keep the order of the calls and are not sorted by offset, so the new index is simply
    // the old count.
    index = int32(points_.size());
    points_.push_back({sampleOffset, value});
    return kResultOk;
}

ParameterChanges::~ParameterChanges() { Clear(); }

IParamValueQueue* ParameterChanges::getParameterData(int32 index)
{
    return index >= 0 && size_t(index) < queues_.size() ? queues_[size_t(index)] : nullptr;
}

IParamValueQueue* ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    // One queue per parameter: a second request for the same id returns the existing queue, so its
    // points stay together.
    for (size_t i = 0; i < queues_.size(); ++i)
        if (queues_[i]->getParameterId() == id)
        {
            index = int32(i);
            return queues_[i];
        }
    index = int32(queues_.size());
    queues_.push_back(new ParamValueQueue(id));
    return queues_.back();
}

void ParameterChanges::Add(ParamID id, int32 offset, ParamValue value)
{
    // Receives the queue's position first and the point's position second; neither is needed here.
    int32 index = 0;
    IParamValueQueue* queue = addParameterData(id, index);
    queue->addPoint(offset, value, index);
}

void ParameterChanges::Clear()
{
    // The queues are deleted whatever their reference count says, so a pointer obtained from
    // getParameterData must not be used after this.
    for (ParamValueQueue* queue : queues_)
        delete queue;
    queues_.clear();
}

tresult EventList::getEvent(int32 index, Event& e)
{
    if (index < 0 || size_t(index) >= events.size())
        return kResultFalse;
    e = events[size_t(index)];
    return kResultOk;
}

tresult EventList::addEvent(Event& e)
{
    events.push_back(e);
    return kResultOk;
}

tresult HostApplication::getName(String128 name)
{
    if (name == nullptr)
        return kInvalidArgument;
    CopyText16(name, 128, name_);
    return kResultOk;
}

tresult HostApplication::createInstance(TUID, TUID, void** obj)
{
    // The out pointer is cleared so that a caller who ignores the result does not use a stale
    // value.
    if (obj != nullptr)
        *obj = nullptr;
    return kNotImplemented;
}

tresult HostApplication::queryInterface(const TUID iid, void** obj)
{
    // Checked before the base class, which knows only its own id and FUnknown and would answer
    // kNoInterface.
    if (runLoop != nullptr && kIID_IRunLoop.Matches(iid) && obj != nullptr)
    {
        runLoop->addRef();
        *obj = runLoop;
        return kResultOk;
    }
    return HostObject::queryInterface(iid, obj);
}

tresult ComponentHandler::beginEdit(ParamID id)
{
    calls.push_back({'b', id, 0});
    return kResultOk;
}

tresult ComponentHandler::performEdit(ParamID id, ParamValue value)
{
    calls.push_back({'p', id, value});
    return kResultOk;
}

tresult ComponentHandler::endEdit(ParamID id)
{
    calls.push_back({'e', id, 0});
    return kResultOk;
}

tresult ComponentHandler::restartComponent(int32 flags)
{
    // The flags travel in the id field of the record; a reader of an 'r' call has to take them
    // from there.
    calls.push_back({'r', ParamID(flags), 0});
    restartThread = platform::CurrentThreadId();
    return kResultOk;
}

tresult AttributeList::setInt(AttrID id, int64 value)
{
    if (id == nullptr)
        return kInvalidArgument;
    ints_[id] = value;
    return kResultOk;
}

tresult AttributeList::getInt(AttrID id, int64& value)
{
    // A null id counts as a missing key, because a std::string key cannot be built from a null
    // pointer.
    const auto it = id != nullptr ? ints_.find(id) : ints_.end();
    if (it == ints_.end())
        return kResultFalse;
    value = it->second;
    return kResultOk;
}

tresult AttributeList::setString(AttrID id, const TChar* string)
{
    if (id == nullptr || string == nullptr)
        return kInvalidArgument;
    strings_[id] = ReadText16(string);
    return kResultOk;
}

tresult AttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes)
{
    const auto it = id != nullptr ? strings_.find(id) : strings_.end();
    if (it == strings_.end() || string == nullptr || sizeInBytes < 2)
        return kResultFalse;
    // The size arrives in bytes but the copy counts 16-bit units: 256 bytes are 128 units.
    CopyText16(string, sizeInBytes / 2, it->second);
    return kResultOk;
}

namespace
{
uint64 NowMs()
{
    // The steady clock does not jump when the wall clock is set, so due times stay comparable.
    return uint64(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}
}  // namespace

tresult RunLoop::registerEventHandler(IEventHandler* handler, int fd)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    handler->addRef();
    handlers_.emplace_back(handler, fd);
    return kResultOk;
}

tresult RunLoop::unregisterEventHandler(IEventHandler* handler)
{
    const auto it = std::find_if(handlers_.begin(), handlers_.end(), [&](const auto& h) { return h.first == handler; });
    if (it == handlers_.end())
        return kResultFalse;
    // The entry goes before the reference does, so the list holds no pointer to a handler that its
    // release may destroy.
    handlers_.erase(it);
    handler->release();
    return kResultOk;
}

tresult RunLoop::registerTimer(ITimerHandler* handler, uint64 milliseconds)
{
    // An interval of 0 would be due in each round and keep Serve from ever waiting.
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;
    handler->addRef();
    timers_.push_back(Timer{handler, milliseconds, NowMs() + milliseconds});
    return kResultOk;
}

tresult RunLoop::unregisterTimer(ITimerHandler* handler)
{
    const auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.handler == handler; });
    if (it == timers_.end())
        return kResultFalse;
    timers_.erase(it);
    handler->release();
    return kResultOk;
}

void RunLoop::Tick()
{
    // Due times are neither read nor changed here, so a test can fire timers without waiting.
    std::vector<ITimerHandler*> timers;
    for (const Timer& timer : timers_)
        timers.push_back(timer.handler);
    for (ITimerHandler* timer : timers)
        timer->onTimer();
}

void RunLoop::Serve(int32 maxWaitMs)
{
    uint64 now = NowMs();
    int32 waitMs = std::max<int32>(0, maxWaitMs);
    // The wait shrinks to the nearest due time: at 1000 with a limit of 100 and a timer due at
    // 1030 it is 30, and an overdue timer makes it 0.
    for (const Timer& timer : timers_)
        waitMs = int32(std::min<uint64>(uint64(waitMs), timer.dueMs > now ? timer.dueMs - now : 0));
    std::vector<pollfd> polled;
    for (const auto& [handler, fd] : handlers_)
        polled.push_back(pollfd{fd, POLLIN, 0});
    if (!polled.empty())
        ::poll(polled.data(), nfds_t(polled.size()), waitMs);
    else if (waitMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    // A handler may unregister itself or another one: each is looked up again before its call.
    for (const pollfd& p : polled)
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            for (const auto& [handler, fd] : std::vector<std::pair<IEventHandler*, int>>(handlers_))
                if (fd == p.fd &&
                    std::any_of(handlers_.begin(), handlers_.end(), [&](const auto& h) { return h.first == handler; }))
                    handler->onFDIsSet(fd);
    // The time is read again because the wait and the descriptor handlers have used some of it.
    now = NowMs();
    for (const Timer timer : std::vector<Timer>(timers_))
    {
        const auto it =
            std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.handler == timer.handler; });
        if (it == timers_.end() || it->dueMs > now)
            continue;
        // Set before the call, since the handler may change timers_ and invalidate the iterator.
        // Counting from now avoids a burst after a delay: due 1030, interval 30, served at 1100
        // gives one call and 1130 next.
        it->dueMs = now + it->intervalMs;
        timer.handler->onTimer();
    }
}

tresult PlugFrame::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (runLoop_ != nullptr && kIID_IRunLoop.Matches(iid))
    {
        runLoop_->addRef();
        *obj = static_cast<IRunLoop*>(runLoop_);
        return kResultOk;
    }
    return HostObject::queryInterface(iid, obj);
}

tresult PlugFrame::resizeView(IPlugView* resized, ViewRect* newSize)
{
    if (resized == nullptr || resized != view || newSize == nullptr)
        return kInvalidArgument;
    // onSize may make the view ask for a resize again; the nested request is refused instead of
    // recursing.
    if (inResize_)
        return kResultFalse;
    inResize_ = true;
    ++resizeRequests;
    ViewRect current{};
    view->getSize(&current);
    // Only width and height are compared: a move from (0, 0, 800, 600) to (10, 10, 810, 610) does
    // not call onSize.
    if (current.right - current.left != newSize->right - newSize->left ||
        current.bottom - current.top != newSize->bottom - newSize->top)
        view->onSize(newSize);
    if (onResize != nullptr)
        onResize(resizeContext, newSize->right - newSize->left, newSize->bottom - newSize->top);
    inResize_ = false;
    return kResultOk;
}
}
