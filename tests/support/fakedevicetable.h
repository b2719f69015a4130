#pragma once

#include "link/devicetable.h"

#include <memory>

// A device table whose contents the test sets; `readable` false plays a table that cannot be read.
class FakeDeviceTable : public SerialDeviceTable {
public:
    struct Contents {
        bool readable = true;
        QList<SerialDevice> devices;
    };
    explicit FakeDeviceTable(std::shared_ptr<Contents> contents) : contents_(std::move(contents)) {}
    // A table that lists one port, as the PC would list a single adapter.
    static std::unique_ptr<FakeDeviceTable> withPort(const QString& device, const QString& port) {
        return std::make_unique<FakeDeviceTable>(
            std::make_shared<Contents>(Contents{true, {{device, port}}}));
    }
    std::optional<QList<SerialDevice>> read() const override {
        if (!contents_->readable)
            return std::nullopt;
        return contents_->devices;
    }

private:
    std::shared_ptr<Contents> contents_;
};
