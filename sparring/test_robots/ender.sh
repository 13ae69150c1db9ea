#!/bin/bash
# A test robot in bash that ends in its 11th tick, as its word says: exit
# (status 3), signal (SIGSEGV), close (its output, then status 4) or exec
# (of a program that is not there).
echo 'RobotOption 3 0'
echo 'RobotOption 1 2'
ticks=0
while read -r message a; do
  case "$message" in
    ExitRobot) exit 0 ;;
    Initialize) echo 'Name ENDER'; echo 'Colour 66AA33 000000' ;;
    Radar)
      ticks=$((ticks + 1))
      if [ "$ticks" = 11 ]; then
        case "$1" in
          exit) exit 3 ;;
          signal) kill -SEGV $$ ;;
          close) exec 1>&-; exit 4 ;;
          exec) exec /nonexistent/robot ;;
        esac
      fi
      echo 'Accelerate 0.5' ;;
  esac
done
