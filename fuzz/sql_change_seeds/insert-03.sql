create table details (id autoinc, title varchar(30) not null, director varchar(30),
  year integer, marked boolean default false, primary key (title));
insert into details (title) values ('C'), ('D', 'x')
