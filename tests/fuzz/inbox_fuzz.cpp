// The inbox scan over any listing the phone may give: never a crash, only real shares come out,
// and no request is confirmed for a share this computer does not hold.
#include "fuzz_input.h"
#include "model/settings.h"
#include "model/settings_receipts.h"
#include "phone/job.h"
#include "phone/phone.h"
#include "shares/inbox.h"

#include <QHash>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace ferrily;

namespace {

// Names the broken promise's line, so a crash report says which one.
void check(bool condition, int line = __builtin_LINE()) {
    // An abort, unlike a plain return, ends the process, so the fuzzer keeps the input that broke
    // the promise.
    if (condition)
        return;
    std::fprintf(stderr, "promise broken at line %d\n", line);
    std::abort();
}

// Fixed ids for the two folders; the entries generated below start at 10, so they never collide
// with these.
constexpr quint32 downloadId = 1;
constexpr quint32 inboxId = 2;

// A phone whose inbox folder holds whatever the input lists.
class ListedPhone final : public Phone {
public:
    QList<Item> top;
    QList<Item> downloads;
    QList<Item> inbox;
    QList<QPair<Item, QString>> confirmed;

    DeviceInfo info() const override { return {}; }
    // The job and the partial callback are ignored: a listing comes back whole, and a folder
    // outside the three known ones, such as one listed inside the inbox, is empty.
    QList<Item> list(quint32 parent, Job&, const Partial&) override {
        if (parent == rootId)
            return top;
        if (parent == downloadId)
            return downloads;
        if (parent == inboxId)
            return inbox;
        return {};
    }
    // A scan may list, find folders and confirm. A call that would create, copy, rename or delete
    // something ends the run here as a crash.
    quint32 mkdir(const QString&, quint32) override { std::abort(); }
    void send(const QString&, const QString&, quint64, quint32, Job&) override { std::abort(); }
    void receive(const Item&, const QString&, Job&) override { std::abort(); }
    void rename(const Item&, const QString&) override { std::abort(); }
    void remove(const Item&) override { std::abort(); }
    // Whole names are compared without case, so "download" finds Download but Downloads does not.
    // The first match in listing order wins, and files are passed over.
    std::optional<quint32> findFolder(const QString& name, quint32 parent, QSet<quint32>&,
                                      Job& job) override {
        for (const Item& item : list(parent, job, {}))
            if (item.folder && item.name.compare(name, Qt::CaseInsensitive) == 0)
                return item.id;
        return std::nullopt;
    }
    // Answers yes and keeps the pair, so the promises about confirmations can be checked after
    // both scans.
    bool confirm(const Item& item, const QString& key) override {
        confirmed.append({item, key});
        return true;
    }
    void refreshStorage() override {}
    void forget(quint32) override {}
};

// One store serves every run in the process, so a run must overwrite the receipts before it scans.
// The folder is declared first and is therefore destroyed after the store that writes into it.
Settings& settings() {
    static QTemporaryDir folder(fuzz::scratch() + QStringLiteral("/ferrily-fuzz-XXXXXX"));
    static Settings store(folder.filePath(QStringLiteral("settings.ini")));
    return store;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t flags = input.byte();
    const QString folderName = flags & 1 ? QStringLiteral("Ferrily") : QStringLiteral("Shared");

    ListedPhone phone;
    phone.top = {{downloadId, flags & 2 ? QStringLiteral("Downloads") : QStringLiteral("Download"),
                  true, 0, std::nullopt}};
    phone.downloads = {{inboxId, folderName, true, 0, std::nullopt}};

    QStringList receipts;
    // From 0 to 3 receipts, for example 7 % 4 = 3. They are arbitrary text, and empty once the
    // input has run out.
    const int held = input.byte() % 4;
    for (int i = 0; i < held; ++i)
        receipts.append(QString::fromUtf8(input.field()));
    Settings& defaults = settings();
    defaults.setReceipts(receipts);

    quint32 id = 10;
    while (!input.empty() && phone.inbox.size() < 64) {
        // Bit 0 makes a folder; bits 1 and 2 choose the size. Kind 6 gives 37 bytes, kind 2 gives
        // 8, and kind 0 takes the size from the input. Reading this byte also makes each pass
        // consume input.
        const std::uint8_t kind = input.byte();
        Item item;
        item.id = id++;
        item.folder = kind & 1;
        // Control files have fixed sizes; let the input hit them often.
        item.size = kind & 2 ? (kind & 4 ? 37 : 8) : input.number(3);
        item.modified = phoneTime(static_cast<qint64>(input.number(4)));
        item.name = QString::fromUtf8(input.field());
        phone.inbox.append(item);
    }

    Inbox inbox(folderName, SettingsReceipts::over(defaults));
    Job job;
    QSet<QString> keys;
    // The same Inbox scans twice, so whatever it remembers from the first scan is exercised by the
    // second.
    for (int scan = 0; scan < 2; ++scan) {
        for (const Share& share : inbox.find(phone, job)) {
            check(!receipts.contains(share.key) && !keys.contains(share.key));
            keys.insert(share.key);
            // The name is left out of the match, since a share may carry the name held inside the
            // listed file name.
            bool listed = false;
            for (const Item& entry : phone.inbox)
                if (entry.id == share.item.id && !entry.folder && entry.size == share.item.size)
                    listed = true;
            check(listed);
        }
        // A key must be unique within one scan, but the next scan may give the same share again.
        keys.clear();
        if (inbox.build)
            check(*inbox.build >= 1 && *inbox.build <= 9999);
    }
    // Covers both scans. For a held key K the request must be a file named exactly DR4_K.txt.
    for (const auto& [request, key] : phone.confirmed) {
        check(receipts.contains(key));
        check(request.name == QStringLiteral("DR4_") + key + QStringLiteral(".txt"));
        check(request.size == 37 && !request.folder);
    }
    return 0;
}
