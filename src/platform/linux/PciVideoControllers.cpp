#include "platform/linux/PciVideoControllers.h"

extern "C" {
#include <pci/pci.h>
}

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <tuple>
#include <vector>

namespace platform {

namespace {

constexpr unsigned kDisplayBaseClass = 0x03;

// libpci reports a fatal error through a callback that must not return; it jumps back to the
// query with the message. One query at a time runs on the one thread that asks.
thread_local std::jmp_buf* tErrorJump = nullptr;
thread_local char tErrorText[512];

void OnPciError(char* format, ...) PCI_NONRET; // the type libpci's error hook has
void OnPciError(char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(tErrorText, sizeof tErrorText, format, args);
    va_end(args);
    std::longjmp(*tErrorJump, 1);
}

void OnPciWarning(char*, ...) {}

struct PciAccessDeleter {
    void operator()(pci_access* access) const { pci_cleanup(access); }
};

struct Controller {
    int domain, bus, dev, func;
    QString name;
};

} // namespace

PciVideoControllers::PciVideoControllers(QString sysfsRoot)
    : sysfsRoot_(std::move(sysfsRoot)), classes_(sysfsRoot_) {}

std::optional<QStringList> PciVideoControllers::Present(bool offBusIsGone, QString* error) {
    return classes_.Devices(kDisplayBaseClass, offBusIsGone, error);
}

std::optional<std::vector<VideoCard>> PciVideoControllers::List(QString* error) {
    const QByteArray busPath = (sysfsRoot_ + QStringLiteral("/bus/pci")).toLocal8Bit();
    std::unique_ptr<pci_access, PciAccessDeleter> access(pci_alloc());
    if (!access) {
        if (error)
            *error = QStringLiteral("libpci could not start");
        return std::nullopt;
    }
    access->method = PCI_ACCESS_SYS_BUS_PCI;
    access->error = OnPciError;
    access->warning = OnPciWarning;
    access->debug = OnPciWarning;
    // pci_set_param keeps the pointer it gets until pci_cleanup; busPath outlives access.
    pci_set_param(access.get(), const_cast<char*>("sysfs.path"),
                  const_cast<char*>(busPath.constData()));

    std::vector<Controller> found;
    std::jmp_buf jump;
    tErrorJump = &jump;
    // Nothing with a destructor is created between here and the jumps back.
    if (setjmp(jump) != 0) {
        tErrorJump = nullptr;
        if (error)
            *error = QString::fromLocal8Bit(tErrorText);
        return std::nullopt;
    }
    pci_init(access.get());
    pci_scan_bus(access.get());
    for (pci_dev* dev = access->devices; dev; dev = dev->next) {
        pci_fill_info(dev, PCI_FILL_IDENT | PCI_FILL_CLASS);
        if ((dev->device_class >> 8) != kDisplayBaseClass)
            continue;
        char name[256];
        const char* looked =
            pci_lookup_name(access.get(), name, sizeof name, PCI_LOOKUP_VENDOR | PCI_LOOKUP_DEVICE,
                            dev->vendor_id, dev->device_id);
        found.push_back(Controller{dev->domain, dev->bus, dev->dev, dev->func,
                                   QString::fromUtf8(looked ? looked : "")});
    }
    tErrorJump = nullptr;

    // The bus scan lists devices in directory order; the address gives a stable one.
    std::sort(found.begin(), found.end(), [](const Controller& a, const Controller& b) {
        return std::tie(a.domain, a.bus, a.dev, a.func) < std::tie(b.domain, b.bus, b.dev, b.func);
    });
    std::vector<VideoCard> cards;
    for (const Controller& c : found)
        cards.push_back({QStringLiteral("%1:%2:%3.%4")
                             .arg(c.domain, 4, 16, QLatin1Char('0'))
                             .arg(c.bus, 2, 16, QLatin1Char('0'))
                             .arg(c.dev, 2, 16, QLatin1Char('0'))
                             .arg(c.func, 0, 16),
                         c.name});
    return cards;
}

} // namespace platform
