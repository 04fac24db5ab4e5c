/*
 * Runs an action and shows the default error box for any exception except a withdrawal. Returns
 * true only when the action finished. bad_alloc is caught before std::exception, from which it
 * derives.
 */
#include "platform/guard.h"

#include <QString>

bool runGuarded(const std::function<void()> &f)
{
    try {
        f();
        return true;
    } catch (const VWithdrawn &) {
        // the user said 取消: he has been asked already
    } catch (const VError &e) {
        showDefaultError(e.message());
    } catch (const std::bad_alloc &) {
        showDefaultError(QStringLiteral("Out of memory"));
    } catch (const std::exception &e) {
        showDefaultError(QString::fromUtf8(e.what()));
    } catch (...) {
        showDefaultError(QStringLiteral("Unexpected error"));
    }
    return false;
}
