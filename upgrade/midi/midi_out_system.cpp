// The system MidiOut: one numbered list over the outputs of every backend.
#include "midi_backend.h"

#include <utility>

namespace {

class SystemMidiOut final : public MidiOut {
public:
  explicit SystemMidiOut(std::vector<std::unique_ptr<MidiBackend>> backends) : m_backends(std::move(backends)) {}

  ~SystemMidiOut() override { Close(); }

  void RefreshOutputs() override {
    // The open backend's numbering must hold until it is closed.
    if (m_pOpen)
      return;
    m_outputs.clear();
    for (auto& backend : m_backends) {
      std::vector<std::string> names = backend->ListOutputs();
      for (size_t i = 0; i < names.size(); ++i)
        m_outputs.push_back({backend.get(), i, std::string(backend->GetServiceName()) + ": " + names[i]});
    }
  }

  uint32_t CountOutputs() const override { return static_cast<uint32_t>(m_outputs.size()); }

  std::optional<std::string> GetOutputName(uint32_t nDevice) const override {
    if (nDevice >= m_outputs.size())
      return std::nullopt;
    return m_outputs[nDevice].name;
  }

  MidiResult Open(uint32_t nDevice) override {
    if (m_pOpen)
      return MidiResult::BUSY;
    m_pLastOpened = nullptr;
    if (nDevice == MIDI_MAPPER)
      nDevice = 0;
    if (nDevice >= m_outputs.size())
      return MidiResult::NO_DEVICE;
    const Output& output = m_outputs[nDevice];
    m_pLastOpened = output.pBackend;
    MidiResult result = output.pBackend->Open(output.nIndex);
    if (result == MidiResult::OK)
      m_pOpen = output.pBackend;
    return result;
  }

  MidiResult Send(std::span<const uint8_t> block, MidiBlockKind kind) override {
    if (!m_pOpen)
      return MidiResult::NOT_OPEN;
    return m_pOpen->Send(block, kind);
  }

  MidiResult CheckOutput() override {
    if (!m_pOpen)
      return MidiResult::NOT_OPEN;
    return m_pOpen->CheckOutput();
  }

  MidiReason GetFailureReason() const override {
    return m_pLastOpened ? m_pLastOpened->GetFailureReason() : MidiReason();
  }

  MidiReason GetUnconfirmedReason() const override {
    return m_pLastOpened ? m_pLastOpened->GetUnconfirmedReason() : MidiReason();
  }

  MidiResult Close() override {
    if (!m_pOpen)
      return MidiResult::OK;
    MidiResult result = m_pOpen->Close();
    m_pOpen = nullptr;
    return result;
  }

private:
  struct Output {
    MidiBackend* pBackend;
    size_t nIndex;  // position in that backend's own list
    std::string name;
  };

  std::vector<std::unique_ptr<MidiBackend>> m_backends;
  std::vector<Output> m_outputs;
  MidiBackend* m_pOpen = nullptr;
  MidiBackend* m_pLastOpened = nullptr;  // keeps the reason of a failure after Close
};

}  // namespace

std::unique_ptr<MidiOut> CreateMidiOut(std::vector<std::unique_ptr<MidiBackend>> backends) {
  return std::make_unique<SystemMidiOut>(std::move(backends));
}

std::unique_ptr<MidiOut> CreateSystemMidiOut() {
  std::vector<std::unique_ptr<MidiBackend>> backends;
#ifdef _WIN32
  backends.push_back(CreateWinmmBackend());
#else
  backends.push_back(CreateAlsaBackend());
  backends.push_back(CreateJackBackend());
#endif
  return CreateMidiOut(std::move(backends));
}
