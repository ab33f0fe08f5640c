// The batch rename: the rules on single names, a swap and a case-only change on disk through
// temporary names with their undo, the problems the preview flags, and a shifted chain of
// renames with its undo.
#include "diagnostics/FileOpCheckSupport.h"
#include "diagnostics/SelfTest.h"
#include "organize/RenamePreview.h"

#include <QDir>

#include <algorithm>
#include <functional>

namespace {

// Runs a rename plan as the sheet does: all or nothing, waiting for the outcome.
OpOutcome runPlan(FileOps &ops, const QList<FileOp> &plan, const QString &title)
{
    // The plan is one batch under `title`, so a single undo can later be asked to take all of it
    // back.
    FileOps::BatchRules rules;
    rules.allOrNothing = true;
    QFuture<OpOutcome> future = ops.run(plan, title, rules);
    // The wait keeps the event loop turning on this thread, so work that reports back through it
    // can go on. 120'000 ms are the two minutes named in the text below.
    if (!selfTestWait([&] { return future.isFinished(); }, 120'000)) {
        OpOutcome unfinished;
        // A timeout comes back as an outcome in which each planned step has failed, so a caller
        // that tests `failed` needs no second way to learn of it.
        for (const FileOp &op : plan)
            unfinished.failed.append({op, QStringLiteral("The batch “%1” did not finish within two minutes.").arg(title)});
        return unfinished;
    }
    // The future has finished by now, so result() does not block the thread that runs the event
    // loop.
    return future.result();
}

// Starts from default rules, lets `change` set just the fields under test, and passes when the one
// name comes out exactly as `expected` with no error. `index` is the item's place in the batch,
// counted from 0; it matters only to the numbering.
void ruleCheck(const QString &name, const std::function<void(RenameRules &)> &change, const QString &item,
               bool isFolder, int index, const QString &expected)
{
    RenameRules rules;
    change(rules);
    const RenameRules::Result result = rules.apply(item, isFolder, index, std::nullopt);
    selfTestCheck(!result.error && result.name == expected, name);
}

} // namespace

void runRenameChecks(const SelfTestContext &context)
{
    using R = RenameRules;
    // "IMG_0042" becomes "Trip 0042", while ".JPG" stays as it was, capitals included.
    ruleCheck(QStringLiteral("rename: find/replace keeps the extension"), [](R &r) {
        r.find = QStringLiteral("IMG_");
        r.replace = QStringLiteral("Trip ");
    }, QStringLiteral("IMG_0042.JPG"), false, 0, QStringLiteral("Trip 0042.JPG"));
    // The third item (index 2) gets 7 + 2 × 1 = 9, padded to "009". The number takes the place of
    // "x", with the prefix still in front and the extension kept.
    ruleCheck(QStringLiteral("rename: numbering with prefix and padding"), [](R &r) {
        r.prefix = QStringLiteral("Paris ");
        r.number = true;
        r.numberPosition = R::NumberPosition::replace;
        r.start = 7;
        r.step = 1;
        r.padding = 3;
    }, QStringLiteral("x.heic"), false, 2, QStringLiteral("Paris 009.heic"));
    // On "2024-11 notes" the groups are $1 = "2024" and $2 = "11", so the match turns into
    // "11-2024"; the text outside the match, " notes", stays.
    ruleCheck(QStringLiteral("rename: regex groups"), [](R &r) {
        r.find = QStringLiteral("(\\d+)-(\\d+)");
        r.replace = QStringLiteral("$2-$1");
        r.regex = true;
    }, QStringLiteral("2024-11 notes.txt"), false, 0, QStringLiteral("11-2024 notes.txt"));
    // Title case must also lower the rest of a word ("FILE" to "File"), and the extension follows
    // its own mode rather than the name's.
    ruleCheck(QStringLiteral("rename: title case and lowercase extension"), [](R &r) {
        r.caseMode = R::CaseMode::title;
        r.extMode = R::ExtMode::lower;
    }, QStringLiteral("my summer FILE.PDF"), false, 0, QStringLiteral("My Summer File.pdf"));
    // One rule set for the next two checks, which differ in the kind of item. The new extension is
    // given with its dot, and the result must not double it.
    const auto toMarkdown = [](R &r) {
        r.extMode = R::ExtMode::change;
        r.newExt = QStringLiteral(".md");
    };
    // In a folder's name ".v2" is no extension, so a change of extension has nothing to act on.
    ruleCheck(QStringLiteral("rename: folders keep their dotted names"), toMarkdown, QStringLiteral("Folder.v2"), true, 0,
              QStringLiteral("Folder.v2"));
    // The leading dot begins the name and not an extension, so ".md" is added; taking "bashrc" for
    // the extension would lose the whole name.
    ruleCheck(QStringLiteral("rename: dotfiles treated as names"), toMarkdown, QStringLiteral(".bashrc"), false, 0,
              QStringLiteral(".bashrc.md"));
    // An unclosed group cannot compile as a pattern. The refusal is read from the result's
    // `error`, which callers must look at before they use `name`.
    RenameRules invalid;
    invalid.find = QStringLiteral("(");
    invalid.regex = true;
    selfTestCheck(invalid.apply(QStringLiteral("a.txt"), false, 0, std::nullopt).error.has_value(),
                  QStringLiteral("rename: invalid regex throws"));

    // On disk: a swap and a case-only change in one batch.
    const QString folder = context.root + QStringLiteral("/rename-test");
    QDir().mkpath(folder);
    // Each file holds its own text, so the contents tell later which file ended up under which
    // name. c.txt and keep.txt stay out of the batch on disk and serve the collision check.
    const QList<std::pair<QString, QString>> files = {
        {QStringLiteral("a.txt"), QStringLiteral("A")},     {QStringLiteral("b.txt"), QStringLiteral("B")},
        {QStringLiteral("lower.txt"), QStringLiteral("L")}, {QStringLiteral("keep.txt"), QStringLiteral("K")},
        {QStringLiteral("c.txt"), QStringLiteral("C")},
    };
    for (const auto &[name, text] : files)
        selfTestWriteText(folder + QLatin1Char('/') + name, text);
    const auto at = [&folder](const QString &name) -> QString { return folder + QLatin1Char('/') + name; };
    // a.txt and b.txt want each other's name, so neither can move straight to its target while the
    // other is there.
    const QList<RenamePreview> rows = {
        {at(QStringLiteral("a.txt")), QStringLiteral("b.txt"), std::nullopt},
        {at(QStringLiteral("b.txt")), QStringLiteral("a.txt"), std::nullopt},
        {at(QStringLiteral("lower.txt")), QStringLiteral("LOWER.txt"), std::nullopt},
    };
    // Three rows at two steps each, one to a temporary name and one to the final name, make the 6
    // steps expected here.
    const QList<FileOp> plan = renamePlan(rows);
    selfTestCheck(plan.size() == 6, QStringLiteral("rename: swap and case-only go through temp names (%1 steps)").arg(plan.size()));
    FileOps &ops = FileOps::shared();
    runPlan(ops, plan, QStringLiteral("Rename test"));
    selfTestCheck(selfTestReadText(at(QStringLiteral("a.txt"))) == QLatin1String("B")
                      && selfTestReadText(at(QStringLiteral("b.txt"))) == QLatin1String("A"),
                  QStringLiteral("rename: a and b swapped on disk"));
    // The spelling is taken from the folder's listing, because on a file system that ignores case
    // lower.txt would open under either spelling.
    const QStringList names = selfTestListNames(folder);
    selfTestCheck(names.contains(QStringLiteral("LOWER.txt")) && !names.contains(QStringLiteral("lower.txt")),
                  QStringLiteral("rename: case-only rename applied"));
    selfTestCheck(std::none_of(names.begin(), names.end(), [](const QString &name) { return name.startsWith(QStringLiteral(".velto-rename")); }),
                  QStringLiteral("rename: no temp names left behind"));
    // Waits for the undo to end rather than for a fixed time.
    selfTestUndoWait(ops);
    selfTestCheck(selfTestReadText(at(QStringLiteral("a.txt"))) == QLatin1String("A")
                      && selfTestReadText(at(QStringLiteral("b.txt"))) == QLatin1String("B"),
                  QStringLiteral("rename: undo restores the swap"));

    // What the preview flags.
    RenameRules keep;
    // "c.txt" becomes "keep.txt", a file that exists on disk and is not itself being renamed.
    keep.find = QStringLiteral("c");
    keep.replace = QStringLiteral("keep");
    const QList<RenamePreview> taken = renamePreview(QStringList{at(QStringLiteral("c.txt"))}, keep);
    // The empty list and the missing problem are ruled out first, as first() and the access
    // through `problem` need something to be there.
    selfTestCheck(!taken.isEmpty() && taken.first().problem && taken.first().problem->contains(QStringLiteral("already exists")),
                  QStringLiteral("rename: collision with an existing file is flagged"));
    // With a step of 0 both items get 1 + 0 × 0 and 1 + 1 × 0, so both are named "01.txt".
    RenameRules same;
    same.number = true;
    same.numberPosition = RenameRules::NumberPosition::replace;
    same.start = 1;
    same.step = 0;
    same.padding = 2;
    const QList<RenamePreview> twins = renamePreview(QStringList{at(QStringLiteral("a.txt")), at(QStringLiteral("b.txt"))}, same);
    // Both rows must be there: an empty preview flags nothing.
    selfTestCheck(twins.size() == 2 && std::all_of(twins.begin(), twins.end(), [](const RenamePreview &row) {
                      return row.newName == QLatin1String("01.txt") && row.problem == RenameProblems::sameNewName();
                  }),
                  QStringLiteral("rename: two items with the same new name are flagged"));
    // A slash would turn the new name into a path. Some problem must be set; its wording is left
    // open.
    RenameRules slash;
    slash.suffix = QStringLiteral("/x");
    const QList<RenamePreview> slashed = renamePreview(QStringList{at(QStringLiteral("a.txt"))}, slash);
    selfTestCheck(!slashed.isEmpty() && slashed.first().problem.has_value(), QStringLiteral("rename: slash in name is refused"));
}

void runRenameChainChecks(const SelfTestContext &context)
{
    const QString folder = context.root + QStringLiteral("/v125-chain");
    QDir().mkpath(folder);
    const auto numbered = [&folder](int n) -> QString { return folder + QStringLiteral("/%1.txt").arg(n); };
    for (int n = 1; n <= 3; ++n)
        selfTestWriteText(numbered(n), QStringLiteral("body-%1").arg(n));
    // 1.txt goes to 2.txt, 2.txt to 3.txt and 3.txt to 4.txt. Done directly in this order, the
    // first step would already meet an existing file.
    QList<RenamePreview> shift;
    for (int n = 1; n <= 3; ++n)
        shift.append({numbered(n), QStringLiteral("%1.txt").arg(n + 1), std::nullopt});
    const QList<FileOp> plan = renamePlan(shift);
    FileOps &ops = FileOps::shared();
    const OpOutcome outcome = runPlan(ops, plan, QStringLiteral("Chain Rename"));
    // True when the three files from `first` on hold body-1 to body-3 in order. holds(2) expects
    // body-1 in 2.txt and body-3 in 4.txt, the state after the shift; holds(1) is the state before
    // it.
    const auto holds = [&](int first) {
        for (int n = 0; n < 3; ++n) {
            if (selfTestReadText(numbered(first + n)) != QStringLiteral("body-%1").arg(n + 1))
                return false;
        }
        return true;
    };
    selfTestCheck(outcome.failed.isEmpty() && holds(2),
                  QStringLiteral("v1.2.5 BatchRename: shifted chain preserved all contents (%1 ops)").arg(plan.size()));
    selfTestUndoWait(ops);
    selfTestCheck(holds(1), QStringLiteral("v1.2.5 BatchRename: shifted chain undo restored original files"));
}
