/*
 * Puts the plug-in's editor into a host window and keeps the two sizes in step. The controller
 * hands out a view that holds a reference on the adapter, while the adapter keeps plain pointers
 * back to the view, which the view clears when it dies. Attaching opens the editor inside the
 * host's X11 window and hooks the GUI's tick into the host's run loop; removal undoes both.
 * Resizes travel both ways, so three pieces of adapter state (resizing_, frameResizeAllowed_ and
 * the resize-busy flag) stop one side's change from bouncing back as a new request.
 */
#include "library/adapters/vst3/ZAudioPluginVST3View.h"

#include "library/adapters/ZEditorTranslation.h"
#include "library/core/ZException.h"
#include "library/gui/shell/ZCustomEditorWindow.h"
#include "library/gui/shell/ZPluginGUI.h"
#include "library/plugin/ZAudioPlugin.h"

#include <algorithm>
#include <cstring>

using namespace platform::vst3;

namespace
{
ZPluginEditorWindow* WindowOf(ZAudioPlugin& plugin)
{
    // Null both when there are no contents yet and when the contents are not a window, so callers
    // need only one check.
    return dynamic_cast<ZPluginEditorWindow*>(plugin.GetEditorContents());
}
}  // namespace

// ================= The controller's side =================

IPlugView* ZAudioPluginVST3Adapter::createView(FIDString name)
{
    if (name == nullptr || std::strcmp(name, kEditorViewName) != 0)
        return nullptr;
    return ZContainExceptions(
        "ZAudioPluginVST3Adapter::createView",
        [&]() -> IPlugView*
        {
            // A plug-in class without an editor offers no view (the host shows its own controls).
            if (!GetPlugin().CreateEditor())
                return nullptr;
            // Both pointers are non-owning. A later view simply replaces them, which is why the
            // destructor compares before it clears: an older view dying must not wipe out the
            // newer one.
            auto* view = new ZEditor(*this);
            editor_ = view;
            view_ = view;
            return static_cast<IPlugView*>(view);
        },
        static_cast<IPlugView*>(nullptr));
}

// Asks the host to resize its frame for the plug-in. The answer is 1 when a frame is there or a
// resize is already under way, and 0 without contents, without a frame, or while another holder
// has the busy flag.
int32_t ZAudioPluginVST3Adapter::ChangeEditorSize(int32_t width, int32_t height)
{
    // The host may call onSize from inside resizeView, and the editor's new size may lead back
    // here. That nested call is answered at once instead of asking the host again.
    if (resizing_)
        return 1;
    if (GetPlugin().GetEditorContents() == nullptr)
        return 0;
    int32_t idle = 0;
    // Goes from 0 to 1 for one holder only. attached holds the same flag while it opens the
    // editor, so size changes during opening do not reach the host's frame.
    if (!GetResizeBusy().compare_exchange_strong(idle, 1))
        return 0;
    IPlugFrame* frame = editor_ != nullptr ? editor_->GetFrame() : nullptr;
    if (frame != nullptr)
    {
        resizing_ = true;
        // Cleared while onSize applies a size the host itself chose; the request is then skipped
        // but still counts as done.
        if (frameResizeAllowed_)
        {
            ViewRect rect{0, 0, width, height};
            frame->resizeView(editor_, &rect);
        }
        resizing_ = false;
    }
    GetResizeBusy().store(0);
    return frame != nullptr ? 1 : 0;
}

// ================= The view =================

ZAudioPluginVST3Adapter::ZEditor::ZEditor(ZAudioPluginVST3Adapter& adapter) : adapter_(adapter) { adapter_.addRef(); }

ZAudioPluginVST3Adapter::ZEditor::~ZEditor()
{
    // The run loop goes first, because it holds a pointer to handler_, a member of this object.
    UnregisterFromRunLoop();
    if (adapter_.editor_ == this)
        adapter_.editor_ = nullptr;
    if (adapter_.view_ == static_cast<IPlugView*>(this))
        adapter_.view_ = nullptr;
    // Last use of the adapter: this may drop its final reference.
    adapter_.release();
}

tresult ZAudioPluginVST3Adapter::ZEditor::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (iid == nullptr)
        return kInvalidArgument;
    void* found = nullptr;
    // Each interface is a separate base with its own address, so the cast must happen before the
    // pointer becomes void*. FUnknown is answered with the IPlugView base, which gives the object
    // one fixed identity.
    if (kIID_IPlugView.Matches(iid) || kIID_FUnknown.Matches(iid))
        found = static_cast<IPlugView*>(this);
    else if (kIID_IParameterFinder.Matches(iid))
        found = static_cast<IParameterFinder*>(this);
    else if (kIID_IPlugViewContentScaleSupport.Matches(iid))
        found = static_cast<IPlugViewContentScaleSupport*>(this);
    if (found == nullptr)
        return kNoInterface;
    addRef();
    *obj = found;
    return kResultOk;
}

ZAudioPluginVST3Adapter::uint32 ZAudioPluginVST3Adapter::ZEditor::addRef() { return ++references_; }

ZAudioPluginVST3Adapter::uint32 ZAudioPluginVST3Adapter::ZEditor::release()
{
    // Kept in a local because the member is gone after the delete.
    const uint32 left = --references_;
    if (left == 0)
        delete this;
    return left;
}

ZAudioPluginVST3Adapter::tresult ZAudioPluginVST3Adapter::ZEditor::isPlatformTypeSupported(FIDString type)
{
    return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultOk : kResultFalse;
}

ZAudioPluginVST3Adapter::tresult ZAudioPluginVST3Adapter::ZEditor::attached(void* parent, FIDString)
{
    return ZContainExceptions(
        "ZAudioPluginVST3Adapter::ZEditor::attached",
        [&]() -> tresult
        {
            ZAudioPlugin& plugin = adapter_.GetPlugin();
            if (!plugin.CreateEditor())
                return kResultFalse;
            int32_t idle = 0;
            // If the flag was already taken, took stays false and the flag is left to its holder.
            // The guard below gives it back on every way out, a thrown exception included.
            const bool took = adapter_.GetResizeBusy().compare_exchange_strong(idle, 1);
            struct Release
            {
                ZAudioPluginVST3Adapter& adapter;
                bool took;
                ~Release()
                {
                    if (took)
                        adapter.GetResizeBusy().store(0);
                }
            } release{adapter_, took};
            // The editor stays hidden until it has its parent and its size, so it does not show up
            // first as a loose or wrongly sized window.
            plugin.SetEditorVisible(false);
            plugin.OpenEditorWindow(false);
            // For X11 embedding the pointer's value is itself the window ID, not an address to
            // read from.
            plugin.GetEditorContents()->SetHostParentWindow(uint64_t(reinterpret_cast<uintptr_t>(parent)));
            plugin.SetEditorOpen(true);
            plugin.ResizeEditor(true);
            plugin.SetEditorVisible(true);
            // Comes last, so that an exception in the steps above leaves nothing registered with
            // the host.
            RegisterWithRunLoop();
            return kResultOk;
        },
        kResultFalse);
}

ZAudioPluginVST3Adapter::tresult ZAudioPluginVST3Adapter::ZEditor::removed()
{
    // Stops the host's ticks through this view before the editor closes.
    UnregisterFromRunLoop();
    ZContainExceptions("ZAudioPluginVST3Adapter::ZEditor::removed",
                       [&]
                       {
                           if (adapter_.GetPlugin().GetEditorContents() != nullptr)
                               adapter_.GetPlugin().SetEditorOpen(false);
                       });
    // Hosts treat any other answer as a failure to detach.
    return kResultOk;
}

ZAudioPluginVST3Adapter::tresult ZAudioPluginVST3Adapter::ZEditor::onWheel(float) { return kResultFalse; }

ZAudioPluginVST3Adapter::tresult ZAudioPluginVST3Adapter::ZEditor::onKeyDown(char16 key, int16 keyCode, int16)
{
    return ZContainExceptions(
        "ZAudioPluginVST3Adapter::ZEditor::onKeyDown",
        [&]
        {
            // A nonzero result means the key was used; kResultFalse leaves it to the host. onKeyUp
            // differs only in passing false for the pressed state.
            return ProcessVSTKeyDown(WindowOf(adapter_.GetPlugin()), int32_t(key), int32_t(keyCode), true, 0) != 0
                       ? kResultOk
                       : kResultFalse;
        },
        kResultFalse);
}

ZAudioPluginVST3Adapter::tresult ZAudioPluginVST3Adapter::ZEditor::onKeyUp(char16 key, int16 keyCode, int16)
{
    return ZContainExceptions(
        "ZAudioPluginVST3Adapter::ZEditor::onKeyUp",
        [&]
        {
            return ProcessVSTKeyDown(WindowOf(adapter_.GetPlugin()), int32_t(key), int32_t(keyCode), false, 0) != 0
                       ? kResultOk
                       : kResultFalse;
        },
        kResultFalse);
}

ZAudioPluginVST3Adapter::tresult ZAudioPluginVST3Adapter::ZEditor::getSize(ViewRect* size)
{
    if (size == nullptr)
        return kInvalidArgument;
    ZContainExceptions("ZAudioPluginVST3Adapter::ZEditor::getSize",
                       [&]
                       {
                           ZAudioPlugin& plugin = adapter_.GetPlugin();
                           // Creates the editor if needed, since a host may ask for the size
                           // before attaching. Without an editor the rectangle stays as the host
                           // passed it.
                           if (!plugin.CreateEditor())
                               return;
                           ZPluginEditorContents& contents = *plugin.GetEditorContents();
                           size->left = 0;
                           size->top = 0;
                           size->right = ReportedEditorLength(contents.GetWidth());
                           size->bottom = ReportedEditorLength(contents.GetHeight());
                       });
    return kResultOk;
}

ZAudioPluginVST3Adapter::tresult ZAudioPluginVST3Adapter::ZEditor::onSize(ViewRect* newSize)
{
    if (newSize == nullptr)
        return kInvalidArgument;
    ZContainExceptions("ZAudioPluginVST3Adapter::ZEditor::onSize",
                       [&]
                       {
                           ZAudioPlugin& plugin = adapter_.GetPlugin();
                           ZPluginEditorWindow* window = WindowOf(plugin);
                           if (window == nullptr || !plugin.IsEditorOpen())
                               return;
                           // While this is false, a ChangeEditorSize caused by SetSize does not
                           // send the host's own size back to it.
                           adapter_.frameResizeAllowed_ = false;
                           window->SetSize(newSize->right - newSize->left, newSize->bottom - newSize->top);
                           adapter_.frameResizeAllowed_ = true;
                           window->Invalidate();
                       });
    // Set again out here because an exception in SetSize would skip the line inside and leave
    // later resize requests blocked.
    adapter_.frameResizeAllowed_ = true;
    return kResultFalse;
}

ZAudioPluginVST3Adapter::tresult ZAudioPluginVST3Adapter::ZEditor::onFocus(TBool) { return kResultFalse; }

ZAudioPluginVST3Adapter::tresult ZAudioPluginVST3Adapter::ZEditor::setFrame(IPlugFrame* frame)
{
    // Hosts keep the frame alive while the view exists; a null frame detaches.
    if (frame == nullptr)
        UnregisterFromRunLoop();
    frame_ = frame;
    return kResultFalse;
}

ZAudioPluginVST3Adapter::tresult ZAudioPluginVST3Adapter::ZEditor::canResize() { return kResultOk; }

// Adjusts the proposed rectangle in place with its top left corner fixed. With a minimum of 400 x
// 300, a rectangle from (100, 50) to (300, 250) is raised from 200 x 200 to 400 x 300 and ends at
// (500, 350), unless ConstrainSize changes it further.
ZAudioPluginVST3Adapter::tresult ZAudioPluginVST3Adapter::ZEditor::checkSizeConstraint(ViewRect* rect)
{
    if (rect == nullptr)
        return kInvalidArgument;
    return ZContainExceptions(
        "ZAudioPluginVST3Adapter::ZEditor::checkSizeConstraint",
        [&]() -> tresult
        {
            // Other kinds of window have no limits to apply: the rectangle is left alone and the
            // answer is kResultFalse.
            auto* window = dynamic_cast<ZCustomEditorWindow*>(WindowOf(adapter_.GetPlugin()));
            if (window == nullptr)
                return kResultFalse;
            const int32_t width = std::max(rect->right - rect->left, window->GetMinimumWidth());
            const int32_t height = std::max(rect->bottom - rect->top, window->GetMinimumHeight());
            int32_t allowedWidth = width, allowedHeight = height;
            window->ConstrainSize(width, height, allowedWidth, allowedHeight);
            rect->right = rect->left + allowedWidth;
            rect->bottom = rect->top + allowedHeight;
            return kResultOk;
        },
        kResultFalse);
}

ZAudioPluginVST3Adapter::tresult ZAudioPluginVST3Adapter::ZEditor::findParameter(int32 x, int32 y, ParamID& resultTag)
{
    if (IsNullAddress(&resultTag))
        return kInvalidArgument;
    ZPluginEditorContents* contents = adapter_.GetPlugin().GetEditorContents();
    const ZParameter* parameter = contents != nullptr ? contents->FindParameterAt(x, y) : nullptr;
    if (parameter == nullptr)
        return kResultFalse;
    // Only the host's rows are found (a plug-in parameter's id is its row); bypass and the controller proxies never.
    ZAudioPlugin& plugin = adapter_.GetPlugin();
    // The row and the row count are read under one lock, so that they belong to the same parameter
    // list.
    const ZLockGuard guard = ZLockGuard::Wait(plugin.GetParameterLock());
    const int32_t row = plugin.IndexOfParameter(parameter);
    if (row < 0 || row >= plugin.GetHostParameterCount())
        return kResultFalse;
    resultTag = ParamID(row);
    return kResultOk;
}

ZAudioPluginVST3Adapter::tresult ZAudioPluginVST3Adapter::ZEditor::setContentScaleFactor(float factor)
{
    ZPluginEditorContents* contents = adapter_.GetPlugin().GetEditorContents();
    if (contents == nullptr || frame_ == nullptr)
        return kResultFalse;
    // Sizes stay in the contents' pixels: they follow the display's scale themselves.
    contentScale_ = factor;
    // Makes a ChangeEditorSize that arrives during resizeView return at once. The rectangle
    // carries the current size, so the host lays the view out again without the factor being
    // multiplied in.
    adapter_.resizing_ = true;
    ViewRect rect{0, 0, contents->GetWidth(), contents->GetHeight()};
    frame_->resizeView(this, &rect);
    adapter_.resizing_ = false;
    return kResultOk;
}

// ================= The run loop =================

void ZAudioPluginVST3Adapter::ZEditor::RegisterWithRunLoop()
{
    // Registering twice would leave the host with duplicate handlers, so a second call does
    // nothing.
    if (runLoop_)
        return;
    // The frame's run loop is preferred and the adapter's is the fallback. The query already
    // returns a counted reference, so the fallback adds one too, and Reset takes that single
    // reference over either way.
    IRunLoop* loop = QueryInterfaceOf<IRunLoop>(frame_, kIID_IRunLoop);
    if (loop == nullptr && adapter_.runLoop_)
    {
        loop = adapter_.runLoop_.Get();
        loop->addRef();
    }
    if (loop == nullptr)
        return;
    runLoop_.Reset(loop, false);
    // The interval is at least 1 ms, even if the GUI reports 0.
    timerRegistered_ = runLoop_->registerTimer(
                           &handler_, uint64_t(std::max<int32_t>(1, ZPluginGUI::GetTickIntervalMs()))) == kResultOk;
    const int fd = ZPluginGUI::GetConnectionDescriptor();
    // A negative descriptor means there is nothing to watch, and the timer then serves the GUI
    // alone. Both flags record what the host accepted, so only that is unregistered later.
    descriptorRegistered_ = fd >= 0 && runLoop_->registerEventHandler(&handler_, fd) == kResultOk;
}

void ZAudioPluginVST3Adapter::ZEditor::UnregisterFromRunLoop()
{
    // An empty runLoop_ means nothing is registered, so removed, setFrame with null and the
    // destructor may each call this in turn.
    if (!runLoop_)
        return;
    if (timerRegistered_)
        runLoop_->unregisterTimer(&handler_);
    if (descriptorRegistered_)
        runLoop_->unregisterEventHandler(&handler_);
    timerRegistered_ = descriptorRegistered_ = false;
    // Released only after the calls above, which still go through it.
    runLoop_.Reset();
}

// Adds no reference: the handler is a member of the view and lives exactly as long, which is why
// the view must unregister it before going away.
ZAudioPluginVST3Adapter::tresult ZAudioPluginVST3Adapter::ZEditor::LoopHandler::queryInterface(const TUID iid,
                                                                                               void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (iid == nullptr)
        return kInvalidArgument;
    if (kIID_ITimerHandler.Matches(iid) || kIID_FUnknown.Matches(iid))
        *obj = static_cast<ITimerHandler*>(this);
    else if (kIID_IEventHandler.Matches(iid))
        *obj = static_cast<IEventHandler*>(this);
    return *obj != nullptr ? kResultOk : kNoInterface;
}

// Timer and descriptor both lead to the same shared service call, so GUI work gets done on
// whichever fires first.
void ZAudioPluginVST3Adapter::ZEditor::LoopHandler::onTimer() { ZPluginGUI::ServeHostLoop(); }

void ZAudioPluginVST3Adapter::ZEditor::LoopHandler::onFDIsSet(int) { ZPluginGUI::ServeHostLoop(); }
