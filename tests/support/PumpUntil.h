#pragma once
// Widget tests wait for the window's own events (the loader's hand-overs, workers' posts)
// instead of sleeping for a guessed time.

#include <QApplication>
#include <QElapsedTimer>

// Runs the event loop until done() holds, for at most 20 s; returns done().
template <typename Done>
bool PumpUntil(Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}
