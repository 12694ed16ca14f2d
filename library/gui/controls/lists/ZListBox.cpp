/*
 * Keeps a list's current row, selected flags and check states, and works out its row height,
 * columns and scroll range. Rows are read through source_, and the current index through current_,
 * which points at ownCurrent_ or at an integer lent by a caller. Refresh ties these together: it
 * updates the source, brings the index into range, measures the rows and then sets the scroll bar,
 * so it has to run after the rows change. EnsureVisible relies on that row height and postpones
 * its scroll to the next Refresh while there is none.
 */
#include "library/gui/controls/lists/ZListBox.h"

#include "library/gui/controls/scroll/ZScrollBar.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/text/ZFont.h"

#include <algorithm>

namespace
{
// No row arithmetic overflows: rows stay below this height and totals are clamped to 32 bits.
constexpr int32_t kMaxRowHeight = 65536;

// Half the 32-bit maximum leaves room to add a row height or a page without overflow. For example,
// 100000 rows of 65536 pixels make 6553600000, which becomes 1073741823.
int32_t ClampTotal(int64_t total) { return int32_t(std::min<int64_t>(total, INT32_MAX / 2)); }
}  // namespace

ZListBox::ZListBox(ZControl* parent, const ZString& name) : ZListControlBase(parent, name)
{
    SetControlType(ZControlType::Control);
    // Rows are placed from the bar's position when painted or hit-tested, so a scroll needs no
    // more than a repaint.
    GetScrollBar().GetChangeEvent().Connect(this, &ZListBox::OnScrolled);
}

ZListBox::~ZListBox()
{
    // The member is nulled before the delete runs, so nothing reached from the source's destructor
    // can find the dying source through this list.
    if ((flags_ & kOwnsSource) != 0)
        delete std::exchange(source_, nullptr);
}

void ZListBox::ZListBoxCopy(const ZListBox& other)
{
    SetListFlags(other.GetListFlags());
    SetItemHeight(other.GetItemHeight());
    SetMinVisibleRows(other.GetMinVisibleRows());
    // If the other list is bound to an outside integer, this list is bound to the same one
    // afterwards, and that integer must outlive both.
    ownCurrent_ = other.ownCurrent_;
    // A binding to the other list's own integer becomes one to this list's own.
    current_ = other.current_ == &other.ownCurrent_ ? &ownCurrent_ : other.current_;
    currentChanged_ = other.currentChanged_;
    anchor_ = other.anchor_;
    moveSource_ = other.moveSource_;
    moveTarget_ = other.moveTarget_;
    deferredScroll_ = other.deferredScroll_;
    flags_ = other.flags_;
    paintFlags_ = other.paintFlags_;
    dragText_ = other.dragText_;
    columnCount_ = other.columnCount_;
}

void ZListBox::SetSource(ZListItemSource* source, bool owned)
{
    // Passing the present source again only changes the ownership flag; without the comparison it
    // would be deleted and then stored. The current index and scroll range are not adjusted here,
    // so a Refresh has to follow.
    if (source != source_ && (flags_ & kOwnsSource) != 0)
        delete source_;
    source_ = source;
    SetFlag(kOwnsSource, owned);
}

ZListItem* ZListBox::GetItem(int32_t index) const
{
    // GetCount is 0 without a source, so the range test also guards the dereference.
    return index >= 0 && index < GetCount() ? source_->GetItem(index) : nullptr;
}

// ---- Current index ----

void ZListBox::SetSelection(const IndexRequest& request, bool notify)
{
    if (source_ == nullptr)
        return;
    const int32_t count = source_->GetCount();
    // The index is worked out for all three kinds of request before anything changes, so one that
    // is out of range leaves binding, value and changed mark alone.
    const int32_t index = request.shared != nullptr ? *request.shared : request.hasValue ? request.value : ownCurrent_;
    if (index < 0 || index >= count)
        return;
    if (request.shared != nullptr)
    {
        // Set even when the request turns out to change nothing; the early return below skips just
        // the scroll and the event.
        currentChanged_ = true;
        if (current_ == request.shared)
            return;
        current_ = request.shared;
    }
    else if (request.hasValue)
    {
        // The value is written through current_, so a bound outside integer is updated too.
        currentChanged_ = true;
        if (*current_ == request.value)
            return;
        *current_ = request.value;
    }
    else
    {
        if (current_ == &ownCurrent_)
            return;
        current_ = &ownCurrent_;
    }
    // A later Shift choice forms its range from this row. The rows' selected flags are not touched
    // here.
    anchor_ = index;
    Invalidate();
    EnsureVisible(*current_);
    if (notify)
        PostChange();
}

// Moves the index without a range test or an event, so callers check the index first. The anchor
// moves along, which the Shift case of ChooseItem has to undo.
void ZListBox::SetCurrentDirect(int32_t index)
{
    currentChanged_ = true;
    if (*current_ == index)
        return;
    *current_ = index;
    anchor_ = index;
    Invalidate();
    EnsureVisible(index);
}

void ZListBox::SelectIndex(int32_t index, bool notify)
{
    // SetSelection makes its own range test, which is why the one below serves the multi-selection
    // case alone.
    if (!IsMultiSelect())
    {
        SetSelection(IndexRequest::Plain(index), notify);
        return;
    }
    if (index < 0 || index >= GetCount())
        return;
    SetCurrentDirect(index);
    ClearSelectedFlags();
    // Needed because ClearSelectedFlags does not repaint, and SetCurrentDirect returns early when
    // the row was current already.
    Invalidate();
    // Called without notification so that the whole change posts a single event.
    SetItemSelected(*current_, true, false);
    if (notify)
        PostChange();
}

// Changes the flags only: repainting, posting and selecting a row again are left to the caller.
void ZListBox::ClearSelectedFlags()
{
    for (int32_t i = 0, n = GetCount(); i < n; ++i)
        source_->GetItem(i)->SetSelected(false);
}

void ZListBox::EnsureVisible(int32_t index)
{
    const int32_t count = GetCount();
    if (count == 0)
        return;
    index = std::clamp(index, 0, count - 1);
    const int32_t rh = GetRowHeight();
    // Without a row height there is no position to compute, so the row is kept for Refresh; a
    // later call replaces it.
    if (rh <= 0)
    {
        deferredScroll_ = index;
        return;
    }
    const int32_t line = columnCount_ >= 2 ? index / columnCount_ : index;
    const int32_t y = ClampTotal(int64_t(line) * rh);
    const int32_t bottom = y + rh - 1;
    ZScrollBar& bar = GetScrollBar();
    const int32_t position = bar.GetPosition();
    const int32_t page = bar.GetPageSize();
    // The view shows pixels position .. position + page - 1: a row fits when its bottom pixel is among them, and
    // a row scrolled up from below ends on the view's last pixel (not one pixel beyond it).
    if (!(position <= y && position + page - 1 >= bottom))
    {
        // With rows of 20 pixels, a page of 100 and position 0, row 7 covers 140 to 159 and the
        // target is 60, so the view ends on 159. A row above the view, or taller than it, is
        // aligned at its top.
        int32_t target = y < position || page < rh ? y : bottom - page + 1;
        // The last valid position is maximum - page + 1. The minimum is applied last, so it wins
        // when the two limits conflict.
        target = std::max(std::min(target, bar.GetMaximum() - page + 1), bar.GetMinimum());
        if (target != position)
        {
            bar.SetPosition(target, true);
            bar.Invalidate();
        }
    }
    Invalidate();
}

void ZListBox::InvalidateItem(int32_t index)
{
    // An index outside the rows gives an empty rectangle, and nothing is repainted.
    const ZRect rect = GetItemRect(index);
    if (!rect.IsEmpty())
        InvalidateRect(rect);
}

// ---- Selected flags and checks ----

uint8_t ZListBox::GetItemState(int32_t index) const
{
    const ZListItem* item = GetItem(index);
    return item != nullptr ? item->GetState() : ZListItemState::kEnabled;
}

void ZListBox::SetItemSelected(int32_t index, bool value, bool notify)
{
    ZListItem* item = GetItem(index);
    // Stops here in a single-selection list, and when the flag already has this value, so no event
    // is posted for a change that is none.
    if (!IsMultiSelect() || item == nullptr || item->IsSelected() == value)
        return;
    item->SetSelected(value);
    InvalidateItem(index);
    if (notify)
        PostChange();
}

void ZListBox::SetAllSelected(bool value, bool notify)
{
    if (!IsMultiSelect() || source_ == nullptr)
        return;
    for (int32_t i = 0, n = GetCount(); i < n; ++i)
        source_->GetItem(i)->SetSelected(value);
    // Posted even if no flag changed, unlike SetItemSelected.
    if (notify)
        PostChange();
    Invalidate();
}

// True for a list without rows, as no row contradicts it.
bool ZListBox::AreAllSelected() const
{
    for (int32_t i = 0, n = GetCount(); i < n; ++i)
        if (!source_->GetItem(i)->IsSelected())
            return false;
    return true;
}

void ZListBox::SetItemCheck(int32_t index, int32_t value, bool notify)
{
    ZListItem* item = GetItem(index);
    // The value is compared with the masked state bits, so it has to be given in the form those
    // bits have.
    if (item == nullptr || (item->GetState() & ZListItemState::kCheckMask) == value)
        return;
    item->SetCheck(value);
    InvalidateItem(index);
    // The payload carries the item's address, not its index, so the row must still exist when a
    // listener uses it.
    if (notify)
        checkChangedEvent_.QueuePayload(ZEvent32::PayloadType{nullptr, this, {0, uint64_t(uintptr_t(item))}});
}

void ZListBox::SetCheckOfSelected(int32_t value, bool notify)
{
    if (!IsMultiSelect())
        return;
    for (int32_t i = 0, n = GetCount(); i < n; ++i)
    {
        const ZListItem* item = source_->GetItem(i);
        // Disabled rows keep their check. With notify, each row that really changes posts its own
        // event.
        if (item->IsSelected() && item->IsEnabled())
            SetItemCheck(i, value, notify);
    }
    Invalidate();
}

void ZListBox::ToggleCheck(int32_t index, bool notify)
{
    const ZListItem* item = GetItem(index);
    if (item == nullptr)
        return;
    // Taken from the given row alone: 0 becomes 1 and anything else becomes 0. If that row is
    // selected in a multi-selection list, the result goes to all enabled selected rows, so mixed
    // checks end up equal.
    const int32_t next = item->GetCheck() == 0 ? 1 : 0;
    if (IsMultiSelect() && item->IsSelected())
        SetCheckOfSelected(next, notify);
    else if (item->IsEnabled())
        SetItemCheck(index, next, notify);
}

int32_t ZListBox::FindItemByKey(const ZString& key) const
{
    const int32_t count = GetCount();
    // Only the first row is asked whether it has a key; it answers for the whole source. An empty
    // key matches nothing.
    if (key.IsEmpty() || count == 0 || !source_->GetItem(0)->HasKey())
        return -1;
    for (int32_t i = 0; i < count; ++i)
        if (source_->GetItem(i)->GetKey() == key)
            return i;
    return -1;
}

// ---- Rows and refresh ----

void ZListBox::ApplyItemHeight()
{
    ZStyle* style = FindStyle();
    int32_t height = GetItemHeight();
    // The item height is scaled by the style unless the list flags say that it is in pixels
    // already.
    if ((GetListFlags() & kItemHeightInPixels) == 0 && style != nullptr)
        height = int32_t(style->ScaleY(height));
    int32_t fontHeight = 0;
    if (style != nullptr)
        if (const auto* font = dynamic_cast<const ZFont*>(style->GetFont(ZFontSlot::Control, this, GetStateBits())))
            if (const ZFontFace* face = font->GetFace())
                fontHeight = face->GetLineHeight();
    // The taller one wins, so text is not cut: an item height of 16 with a font line of 20 gives
    // rows of 20.
    SetRowHeight(std::max(height, fontHeight));
}

void ZListBox::RecomputeRows()
{
    ZStyle* style = FindStyle();
    // Without a fixed item height every row is measured and the tallest sets the height for all,
    // so this costs time in proportion to the row count.
    if (GetItemHeight() <= 0)
    {
        int32_t height = 0;
        if (source_ != nullptr)
        {
            source_->Update();
            // Nothing is drawn; the one-pixel bitmap only gives the drawer something to stand on
            // while it measures.
            ZBitmap scratch(1, 1);
            ZDrawerToZBitmap measuring(scratch);
            measuring.SetStyle(style, this);
            measuring.SetControlState(GetStateBits());
            const ZRect content = GetContentRect();
            const int32_t width = std::max(0, content.right - content.left + 1);
            const int32_t checkRoom = 2 * GetCheckBoxGap() + GetCheckBoxSize();
            const int32_t current = *current_;
            for (int32_t i = 0, n = source_->GetCount(); i < n; ++i)
            {
                const ZListItem& item = *source_->GetItem(i);
                // A row with a check box has less width for its content: a gap of 4 and a box of
                // 13 take 21 pixels.
                const int32_t w = HasItemChecks() && item.HasCheckBox() ? width - checkRoom : width;
                height = std::max(height, item.MeasureHeight(*this, measuring, w, i == current));
            }
        }
        SetRowHeight(height);
    }
    else
        ApplyItemHeight();
    const auto scaled = [style](int32_t v) { return style != nullptr ? int32_t(style->ScaleY(v)) : v; };
    if (style != nullptr)
    {
        SetRowHeight(std::max(GetRowHeight(), scaled(style->GetMetric(ZStyleMetric::DefaultListBoxItemHeight))));
        SetCheckBoxSize(scaled(style->GetMetric(ZStyleMetric::ListBoxItemCheckBoxSize)));
    }
    // Capped last, after every step that can raise the height, because the row arithmetic counts
    // on this limit.
    SetRowHeight(std::min(GetRowHeight(), kMaxRowHeight));
}

void ZListBox::Refresh()
{
    ZScrollBar& bar = GetScrollBar();
    if (source_ == nullptr)
    {
        bar.SetRange(0, 1, 0, 1, false);
        bar.SetEnabled(false);
    }
    else
    {
        source_->Update();
        const int32_t count = source_->GetCount();
        if (*current_ < 0)
        {
            *current_ = 0;
            currentChanged_ = true;
        }
        // Moves forward past disabled rows but stops at the last row, even if that one is
        // disabled.
        if ((flags_ & kSkipDisabled) != 0)
            while (*current_ < count - 1 && !source_->GetItem(*current_)->IsEnabled())
                ++*current_;
        // Rows may have gone since the last refresh: index 9 in a list of 5 becomes 4, and an
        // empty list gives 0.
        if (*current_ >= count || *current_ < 0)
        {
            *current_ = std::max(0, count - 1);
            currentChanged_ = true;
        }
        // Has to come before the total below, which multiplies by the row height found here.
        RecomputeRows();
        const ZRect content = GetContentRect();
        const int32_t contentWidth = std::max(0, content.right - content.left + 1);
        const int32_t contentHeight = std::max(0, content.bottom - content.top + 1);
        if ((flags_ & kComputeColumns) != 0)
        {
            if (count <= 1)
                columnCount_ = 1;
            else
            {
                ZBitmap scratch(1, 1);
                ZDrawerToZBitmap measuring(scratch);
                measuring.SetStyle(FindStyle(), this);
                measuring.SetControlState(GetStateBits());
                int32_t widest = 0;
                for (int32_t i = 0; i < count; ++i)
                {
                    int32_t w = 0, h = 0;
                    source_->GetItem(i)->GetCaption().MeasureText(measuring, w, h);
                    widest = std::max(widest, w);
                }
                // A width of 500 and a widest caption of 80 give 5 columns; there is at least one,
                // and no more than there are rows.
                columnCount_ = std::clamp(contentWidth / (widest + 20), 1, count);
            }
        }
        columnWidth_ = contentWidth / columnCount_;
        // Rounded up so that a partly filled last line counts: 10 rows in 3 columns make 4 lines.
        const int64_t lines = (int64_t(count) + columnCount_ - 1) / columnCount_;
        const int32_t total = ClampTotal(lines * GetRowHeight());
        if (bar.GetPosition() >= 0)
            savedScroll_ = bar.GetPosition();
        const int32_t page = std::max(1, std::min(total, contentHeight));
        // A list that became shorter pulls the position back: total 400, page 100 and a saved 350
        // give 300. With no rows the outer maximum gives 0.
        const int32_t position = std::max(0, std::min(total - page, savedScroll_));
        // The bar shows (or enables) itself exactly when total > page.
        bar.SetRange(0, total - 1, position, page, false);
        if ((flags_ & (kMultiSelect | kKeepOneSelected)) == (kMultiSelect | kKeepOneSelected) && count > 0)
        {
            bool any = false;
            for (int32_t i = 0; i < count && !any; ++i)
                any = source_->GetItem(i)->IsSelected();
            // The current row is the one selected, without an event.
            if (!any)
                SetItemSelected(*current_, true, false);
        }
    }
    // Done after SetRange, because EnsureVisible limits its target to the bar's range and page.
    if (deferredScroll_ >= 0 && GetRowHeight() > 0)
        EnsureVisible(std::exchange(deferredScroll_, -1));
    Invalidate();
}

void ZListBox::GetPreferredSize(int32_t& widthPx, int32_t& heightPx)
{
    // Brings the row height and check box size up to date, since both sizes below are computed
    // from them.
    RecomputeRows();
    widthPx = (2 * GetCheckBoxGap() + GetCheckBoxSize()) * columnCount_;
    heightPx = ClampTotal(int64_t(GetMinVisibleRows()) * GetRowHeight());
}

// ---- The item list box ----

ZItemListBox::ZItemListBox(ZControl* parent, const ZString& name) : ZListBox(parent, name)
{
    // The list owns this array. GetItems casts the source to this type unchecked, so it must not
    // be replaced by another kind.
    SetSource(new ZArrayItemSource(true), true);
}

// Appends the row without a Refresh, so several rows can be added before the layout is computed
// once.
ZCaptionListItem& ZItemListBox::AddItem(const ZString& text)
{
    return static_cast<ZCaptionListItem&>(GetItems().Append(std::make_unique<ZCaptionListItem>(text)));
}
