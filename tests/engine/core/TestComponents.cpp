// Registration of the core tests' components.
#include "TestComponents.h"

namespace kerb::test {
std::vector<std::string>* Recorder::journal = nullptr;
std::string Recorder::nextLabel = "r";
Manager* Manager::Instance = nullptr;
KERB_REGISTER_COMPONENT(Recorder)
KERB_REGISTER_COMPONENT(Settings)
KERB_REGISTER_COMPONENT(Manager)
}  // namespace kerb::test
