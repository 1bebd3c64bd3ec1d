// A function that calls the main menu through a declaration of its own, as
// a floor below the menus could without including their header.
namespace gs::menus {
void main_menu();
}

namespace gs::layers_probe {

void open_the_main_menu() { gs::menus::main_menu(); }

}  // namespace gs::layers_probe
