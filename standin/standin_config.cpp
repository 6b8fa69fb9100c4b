#include "standin_config.h"

namespace standin {

card_config& config() {
  static card_config current;
  return current;
}

}  // namespace standin
