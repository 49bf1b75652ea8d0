// The phone's own word about its changes, and what it spares the phone.
#include "model/phone_events.h"

#include "model/model.h"
#include "phone/bundle.h"
#include "phone/clock.h"
#include "phone/task.h"
#include "phone/transfer_error.h"
#include "shares/inbox.h"

#include <QTimer>

namespace ferrily {

PhoneEvents::PhoneEvents(Model& model)
    : m_(model) {}

void PhoneEvents::start() {
    if (timer_)
        return;
    timer_ = new QTimer(this);
    timer_->setInterval(lookEvery);
    timer_->setTimerType(Qt::CoarseTimer);
    connect(timer_, &QTimer::timeout, this, &PhoneEvents::look);
    timer_->start();
}

// A look already posted to the lane is not called back: it still ends in heard(), which clears
// looking_.
void PhoneEvents::stop() {
    delete timer_;
    timer_ = nullptr;
}

// Called first by whatever reads or writes the per-connection state, so nothing learned from one
// phone is applied to the next. looking_ is left alone on purpose: a look of the old connection
// may still be on the lane, and its heard() will clear it.
void PhoneEvents::follow() {
    const QUuid& current = m_.connection().session();
    if (current == session_)
        return;
    session_ = current;
    tells_.reset();
    owed_ = false;
    pending_ = false;
    lastScan_.reset();
    expected_ = false;
    trusted_ = true;
}

// Being const, this cannot call follow(); the session comparison keeps an earlier phone's answer
// from counting. Not known yet reads as false.
bool PhoneEvents::tells() const {
    return session_ == m_.connection().session() && tells_.value_or(false);
}

// Skipping a check needs every condition at once: a phone that tells, still trusted, nothing owed
// or pending, and an earlier check to count from. Then only the safety net is left: a check
// started at uptime 100 makes the next one due at 130.
bool PhoneEvents::scanDue() const {
    if (!tells() || !trusted_ || owed_ || pending_ || !lastScan_)
        return true;
    return Clock::current().uptime() - *lastScan_ >= safetyNet;
}

void PhoneEvents::scanStarted(bool first) {
    follow();
    // Has to be worked out before owed_ is cleared below. pending_ stays until scanned() brings
    // the new value.
    expected_ = first || owed_ || pending_;
    owed_ = false;
    lastScan_ = Clock::current().uptime();
}

void PhoneEvents::scanned(bool pending, bool fresh) {
    follow();
    pending_ = pending;
    // A new share in a check that nothing had called for means the phone kept quiet about it. From
    // then on scanDue() is true on each call, until follow() meets another session.
    if (fresh && !expected_ && tells())
        trusted_ = false;
}

void PhoneEvents::look() {
    follow();
    // tells_ is an optional, and an unset one does not equal false: a phone not asked yet gets its
    // look, one known to tell nothing gets no more.
    if (looking_ || !m_.connection().info() || tells_ == false)
        return;
    // Only between other work: a look never delays what the user asked for by more than lookFor.
    // A phone's event pipe holds only so much, so what the phone said during long work (a copy,
    // a listing) may be lost: the inbox is checked once that work is over.
    if (!m_.lane().idle()) {
        // An inbox check that keeps the lane busy owes nothing. If it did, a check lasting over
        // one tick would make the next one due, and checks would follow each other without end.
        if (tells_ && !m_.receiving().checking())
            owed_ = true;
        return;
    }
    looking_ = true;
    const Task task(session_);
    const Browsing& browsing = m_.browsing();
    // 0 names no folder: the rows are on their way from the phone anyway.
    const quint32 folder = browsing.loading() ? 0 : browsing.path().last().id;
    // Shared ownership keeps this inbox alive for the look even if forget() puts a fresh one in
    // its place meanwhile.
    const std::shared_ptr<Inbox> inbox = m_.receiving().inbox();
    Lane* lane = &m_.lane();
    lane->post([this, lane, task, folder, inbox] {
        Heard heard;
        Phone* const phone = task.phone(*lane);
        heard.tells = phone && phone->tellsChanges();
        const QList<PhoneEvent> events = heard.tells ? phone->events(lookFor) : QList<PhoneEvent>{};
        for (const PhoneEvent& event : events) {
            switch (event.kind) {
            case PhoneEvent::Kind::storeAdded:
            case PhoneEvent::Kind::storeRemoved:
                phone->refreshStorage();
                heard.info = phone->info();
                break;
            case PhoneEvent::Kind::removed:
                heard.removed.insert(event.id);
                phone->forget(event.id);
                if (inbox) {
                    // A check is asked for only if the inbox knew the object, so deletions
                    // elsewhere on the phone do not cause one.
                    inbox->dropped({event.id});
                    if (inbox->known.remove(event.id) > 0)
                        heard.inbox = true;
                }
                break;
            case PhoneEvent::Kind::added:
            case PhoneEvent::Kind::changed: {
                // Forgotten before it is asked for, so that object() reads the present state and
                // not what was kept from before the change.
                phone->forget(event.id);
                std::optional<std::pair<quint32, Item>> found;
                try {
                    found = phone->object(event.id);
                } catch (const TransferError&) {
                    // An unreadable name: the next full read of its folder says so.
                }
                // Gone again or unreadable: either way there is no item to show, so a row with
                // this id is taken out.
                if (!found) {
                    heard.removed.insert(event.id);
                    break;
                }
                const auto& [parent, item] = *found;
                if (folder != 0 && parent == folder)
                    heard.shown.append(item);
                else
                    heard.removed.insert(event.id); // moved out of the shown folder
                if (!inbox)
                    break;
                // The inbox, or where it would be made while it is not found yet.
                const bool inInbox = inbox->directory && parent == *inbox->directory;
                // With downloads known, an object directly inside it may be the new inbox; until
                // then, one at the root may be the folder that leads there.
                const bool makesInbox =
                    !inbox->directory &&
                    (inbox->downloads ? parent == *inbox->downloads : parent == rootId);
                if (inInbox)
                    inbox->known.remove(event.id);
                if (inInbox || makesInbox)
                    heard.inbox = true;
                break;
            }
            }
        }
        toMain(this, [this, session = task.session(), folder, heard] {
            this->heard(session, folder, heard);
        });
    });
}

void PhoneEvents::heard(const QUuid& session, quint32 folder, const Heard& heard) {
    // Cleared before the session test: a look that outlived its connection would otherwise block
    // every later one.
    looking_ = false;
    follow();
    if (session != session_)
        return;
    tells_ = heard.tells;
    if (heard.info)
        m_.connection().setInfo(*heard.info);

    Browsing& browsing = m_.browsing();
    // The user may have opened another folder or started a reload while the look ran, so the
    // folder is compared again before its rows are touched.
    if (folder != 0 && !browsing.loading_ && browsing.path_.last().id == folder &&
        (!heard.shown.isEmpty() || !heard.removed.isEmpty())) {
        const bool inboxShown =
            browsing.path_.size() > 1 && browsing.path_.last().name == Bundle::inboxFolder();
        QList<Item>& rows = browsing.rows_;
        // Taken before the removals, so that the difference at the end is the net change: 10 rows
        // with 2 removed and 1 appended move count_ by -1.
        const qsizetype before = rows.size();
        bool changed =
            rows.removeIf([&](const Item& row) { return heard.removed.contains(row.id); }) > 0;
        for (const Item& item : heard.shown) {
            // An empty result means this item is not to be listed, so a row it already has is
            // erased. Otherwise that row is replaced where it stands, or a new one goes to the
            // end.
            const QList<Item> presented = Browsing::present(inboxShown, {item});
            const auto row = std::find_if(rows.begin(), rows.end(),
                                          [&](const Item& shown) { return shown.id == item.id; });
            if (presented.isEmpty()) {
                if (row != rows.end())
                    rows.erase(row);
            } else if (row != rows.end()) {
                *row = presented.first();
            } else {
                rows.append(presented.first());
            }
            changed = true;
        }
        if (changed) {
            // Removed ids must leave the selection too, or it would name objects that have no row.
            browsing.selected_.subtract(heard.removed);
            if (browsing.count_)
                browsing.count_ = *browsing.count_ + int(rows.size() - before);
            browsing.invalidate();
            emit browsing.changed();
        }
    }
    if (heard.inbox) {
        // Set before the call, because checkInbox() consults scanDue(). If the check cannot start
        // now, as during a run, the flag stays and a later tick makes it.
        owed_ = true;
        m_.receiving().checkInbox();
    }
}

} // namespace ferrily
