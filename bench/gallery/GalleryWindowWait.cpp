/*
 * Measures how long the gallery window's event loop stays busy while it fills with thumbnails.
 * WindowWaitFigure makes one headless QApplication and runs RunWindow three times; each round
 * builds a fresh list, inbox and window. The event loop then runs two timers: a 2 ms probe that
 * records how late each turn came, and a scroll timer that pages down. The loop quits once every
 * cell is drawn and the queue is idle. The rounds are sorted by their longest gap, and the median
 * and worst are printed against the 50 ms target.
 */
#include "GalleryWindowWait.h"

#include "AddressNames.h"
#include "CheckListBox.h"
#include "GalleryWindow.h"
#include "ThumbnailInbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace gallerybench {

namespace {

// How often the probe asks the event loop for a turn, and the longest a turn
// may be kept waiting.
constexpr int ProbeMilliseconds = 2;
constexpr double TargetMilliseconds = 50.0;
// How often the user, as it were, scrolls a page on.
constexpr int ScrollMilliseconds = 150;

// True when no row is still Waiting; an empty model counts as all drawn.
bool AllDrawn(const GalleryModel& model)
{
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.index(row).data(GalleryModel::StateRole).toInt() == static_cast<int>(GalleryModel::CellState::Waiting))
            return false;
    return true;
}

struct WindowRun {
    double longest = 0;     // ms, the longest gap between two turns of the probe, less its period
    double percentile99 = 0;
    double drawn = 0;       // ms from show to the last cell drawn
    int turns = 0;
};

WindowRun RunWindow(const std::vector<ImageRecord>& records)
{
    CheckListBox list;
    std::vector<GalleryEntry> entries;
    for (const ImageRecord& record : records) {
        const QString name = QString::fromStdString(ListNameOfAddress(record.Address));
        list.AddItem(name);
        entries.push_back({name, QString::fromStdString(record.Address), record.Picture, record.LastUsedMicros});
    }
    ThumbnailInbox inbox;
    inbox.Reset(records);
    GalleryWindow gallery(list, inbox, nullptr, [](const QString&) { return true; });
    gallery.resize(900, 700);
    gallery.Follow(std::move(entries));

    WindowRun run;
    std::vector<double> gaps;
    QElapsedTimer clock;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(ProbeMilliseconds);
    qint64 last = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        // Lateness of this turn: a turn 9.5 ms after the previous one gives 7.5 ms, and one that
        // came early counts as 0. The first gap is measured from clock.start, before show.
        gaps.push_back(std::max(0.0, (now - last) / 1e6 - ProbeMilliseconds));
        last = now;
        // run.drawn doubles as a flag, so the quit is scheduled once. Both the model and the
        // inbox's queue must be done, since a cell may be drawn while work is still queued.
        if (run.drawn == 0 && AllDrawn(gallery.Model()) && inbox.Queue().Idle()) {
            run.drawn = now / 1e6;
            // A last turn paints the last cells.
            QTimer::singleShot(20, qApp, &QCoreApplication::quit);
        }
    });
    QTimer scroll;
    scroll.setInterval(ScrollMilliseconds);
    QObject::connect(&scroll, &QTimer::timeout, [&] {
        QScrollBar* bar = gallery.View().verticalScrollBar();
        // Pages down and goes back to the top after reaching the bottom, so scrolling continues
        // for the whole round.
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
    });
    clock.start();
    gallery.show();
    probe.start();
    scroll.start();
    QApplication::exec();
    std::sort(gaps.begin(), gaps.end());
    run.turns = static_cast<int>(gaps.size());
    if (!gaps.empty()) {
        run.longest = gaps.back();
        // Index size * 99 / 100 of the sorted gaps: with 1,000 gaps, this is index 990.
        run.percentile99 = gaps[gaps.size() * 99 / 100];
    }
    return run;
}

} // namespace

int WindowWaitFigure(const std::vector<ImageRecord>& records)
{
    // Headless, with settings of its own: the bench never touches the user's.
    QTemporaryDir settings;
    // QTemporaryDir removes the folder when it goes out of scope at the end of this function.
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "bench_gallery";
    char* argv[] = {name, nullptr};
    // argc and argv are locals of this function, so they outlive app as Qt requires.
    QApplication app(argc, argv);

    constexpr int Rounds = 3;
    std::vector<WindowRun> runs;
    for (int round = 0; round < Rounds; ++round)
        runs.push_back(RunWindow(records));
    std::sort(runs.begin(), runs.end(), [](const WindowRun& a, const WindowRun& b) { return a.longest < b.longest; });
    // worst is the round with the largest longest gap, so its drawn time and percentile are that
    // round's, not the largest across rounds. median is index 1 of the three.
    const WindowRun& worst = runs.back();
    const WindowRun& median = runs[Rounds / 2];
    std::printf("\n3. the gallery window (%s, 900 x 700) filling with the %zu records' thumbnails while a page is\n"
                "   scrolled every %d ms: the longest the event loop kept a %d ms probe waiting, in %d rounds\n",
                qPrintable(QGuiApplication::platformName()), records.size(), ScrollMilliseconds, ProbeMilliseconds,
                Rounds);
    std::printf("   longest wait: median round %.1f ms, worst round %.1f ms (99th percentile %.1f ms, %d turns)\n",
                median.longest, worst.longest, worst.percentile99, worst.turns);
    std::printf("   every cell drawn after %.0f ms (median round %.0f ms)\n", worst.drawn, median.drawn);
    const bool met = worst.longest <= TargetMilliseconds;
    std::printf("   target: no wait over %.0f ms  %s\n", TargetMilliseconds, met ? "PASS" : "MISS");
    return met ? 1 : -1;
}

} // namespace gallerybench
