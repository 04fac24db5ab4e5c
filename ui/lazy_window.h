#pragma once
// A window of the system that is made when it is first needed: the start-up
// gives it its maker (owner, create handler, the start-up's observer), and
// the first use makes it; from then on it is the same window for the whole
// run, shown and hidden like every other. Code that only wants to know
// whether a window is there (to refresh it while it is shown) asks
// existing(), which never makes it.
#include "platform/error.h"

#include <QPointer>
#include <QString>

#include <functional>

template <typename T>
class LazyWindow {
public:
    LazyWindow() = default;
    LazyWindow(const LazyWindow &) = delete;
    LazyWindow &operator=(const LazyWindow &) = delete;

    // The window, made now when it is not there yet; null when there is no
    // maker (before the start-up or after its end). A maker that fails
    // raises its error to the caller.
    T *get()
    {
        if (!m_window && m_make && !m_making) {
            m_making = true;
            try {
                m_window = m_make();
            } catch (...) {
                m_making = false;
                throw;
            }
            m_making = false;
        }
        return m_window.data();
    }
    // The window when it has been made; never makes it.
    T *existing() const { return m_window.data(); }

    operator T *() { return get(); }
    T *operator->()
    {
        T *w = get();
        if (!w)
            raiseError(QStringLiteral("The window was not created"));
        return w;
    }

    void setMaker(std::function<T *()> make) { m_make = std::move(make); }
    // Frees the window when it was made and forgets the maker.
    void destroy()
    {
        delete m_window.data();
        m_window = nullptr;
        m_make = nullptr;
    }

private:
    QPointer<T> m_window;
    std::function<T *()> m_make;
    bool m_making = false;
};
