#!/bin/bash
# A test robot in bash: it waits for input in the read builtin.
echo 'RobotOption 3 0'
echo 'RobotOption 1 2'
while read -r message a b c; do
  case "$message" in
    ExitRobot) exit 0 ;;
    Initialize) [ "$a" = 1 ] && echo 'Name BASH' && echo 'Colour 66AA33 000000' ;;
    GameStarts) echo 'Accelerate 0.4' ;;
    Radar)
      if [ "$b" = 0 ]; then
        echo "RotateAmount 1 40 $c"
        echo 'Shoot 1'
      elif [ "$b" = 2 ] && [ "${a%%.*}" -lt 3 ]; then
        echo 'RotateAmount 1 40 1.5'
      fi
      ;;
  esac
done
