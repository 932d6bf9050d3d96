/*
 * Picks a printer model by module name, runs the stream through it and copies the outcome into the
 * StreamPrinter's own members, because the model is a local that ends with the call.
 */
#include "printer/StreamPrinter.h"

#include "printer/DalmorPrinterModel.h"
#include "printer/ModuleHead.h"

namespace printer {
namespace {

template <class Model>
bool RunModel(Model& model, std::span<const std::uint8_t> stream, std::string& error, std::vector<PrintedPage>& pages,
              std::vector<AnnouncedSweep>& sweeps) {
    const bool ran = model.Run(stream);
    error = model.Error();
    pages = model.Pages();
    sweeps = model.Sweeps();
    return ran;
}

}  // namespace

bool StreamPrinter::Run(std::span<const std::uint8_t> stream) {
    // The three-pen printer reads its own sweep command and sweep data.
    if (module_ == "dalmor") {
        DalmorPrinterModel model(DalmorHead());
        return RunModel(model, stream, error_, pages_, sweeps_);
    }
    // Any name but dalmor and kestrin, unknown ones included, falls through to the orvel head;
    // Known() is not consulted here.
    PrinterModel model(module_ == "kestrin" ? KestrinHead() : OrvelHead(orvelModel_));
    return RunModel(model, stream, error_, pages_, sweeps_);
}

}  // namespace printer
